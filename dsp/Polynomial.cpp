/*
 * Owns degree + 1 coefficients in an array and returns fresh polynomials from products and sums,
 * leaving both operands unchanged. Every constructor reaches the sized one, which clamps a
 * negative degree to 0 and zero-fills the array.
 */
#include "dsp/Polynomial.h"

#include "dsp/VectorOperations.h"

#include <algorithm>

namespace Vantor
{

// A degree of -3 becomes 0; the zero fill is what operator* accumulates into.
template <typename T>
Polynomial<T>::Polynomial(int degreeToUse)
    : coefficients(new T[static_cast<size_t>(std::max(0, degreeToUse) + 1)]()), degree(std::max(0, degreeToUse))
{
}

template <typename T>
Polynomial<T>::Polynomial(const T* source, int degreeToUse) : Polynomial(degreeToUse)
{
    std::copy(source, source + degree + 1, coefficients.get());
}

template <typename T>
Polynomial<T>::Polynomial(const Polynomial& other) : Polynomial(other.coefficients.get(), other.degree)
{
}

template <typename T>
Polynomial<T>& Polynomial<T>::operator=(const Polynomial& other)
{
    if (this != &other)
    {
        // The copy is complete before this object changes; after the swap the old array leaves
        // with copy.
        Polynomial copy(other);
        coefficients.swap(copy.coefficients);
        degree = copy.degree;
    }
    return *this;
}

template <typename T>
const Polynomial<T>& Polynomial<T>::one()
{
    static const T unit[] = {T(1)};
    static const Polynomial instance(unit, 0);
    return instance;
}

template <typename T>
Polynomial<T> Polynomial<T>::operator*(const Polynomial& other) const
{
    // Degrees add: (1 + 2z^-1)(3 + z^-1) gives degree 2 and coefficients {3, 7, 2}.
    Polynomial result(degree + other.degree);
    for (int i = 0; i <= degree; ++i)
        for (int j = 0; j <= other.degree; ++j)
            result.coefficients[static_cast<size_t>(i + j)] +=
                coefficients[static_cast<size_t>(i)] * other.coefficients[static_cast<size_t>(j)];
    return result;
}

template <typename T>
Polynomial<T> Polynomial<T>::operator+(const Polynomial& other) const
{
    const bool thisIsLonger = degree >= other.degree;
    const Polynomial& longer = thisIsLonger ? *this : other;
    const Polynomial& shorter = thisIsLonger ? other : *this;

    // The longer operand's copy fixes the degree; the shorter one's degree + 1 coefficients are
    // added onto its low end.
    Polynomial result(longer);
    add(result.coefficients.get(), result.coefficients.get(), shorter.coefficients.get(), shorter.degree + 1);
    return result;
}

template class Polynomial<double>;

} // namespace Vantor
