#pragma once

#include <memory>

namespace Vantor
{

// Polynomial in the delay operator z^-1: coefficient i multiplies z^-i.
// Used to work out a filter's response from products of its sections.
template <typename T>
class Polynomial
{
public:
    // The zero polynomial of the given degree (degree + 1 zero coefficients).
    explicit Polynomial(int degree);
    Polynomial(const T* coefficients, int degree);
    Polynomial(const Polynomial& other);
    Polynomial& operator=(const Polynomial& other);
    virtual ~Polynomial() = default;

    // The shared unit polynomial (degree 0, coefficient 1).
    static const Polynomial& one();

    int getDegree() const { return degree; }
    const T* getCoefficients() const { return coefficients.get(); }
    T* getCoefficients() { return coefficients.get(); }
    T operator[](int i) const { return coefficients[static_cast<size_t>(i)]; }

    // Discrete convolution of the coefficient sequences.
    Polynomial operator*(const Polynomial& other) const;

    // Coefficient-wise sum; the degree is the higher one and leading zeros
    // produced by cancellation are kept.
    Polynomial operator+(const Polynomial& other) const;

private:
    std::unique_ptr<T[]> coefficients;
    int degree;
};

extern template class Polynomial<double>;

} // namespace Vantor
