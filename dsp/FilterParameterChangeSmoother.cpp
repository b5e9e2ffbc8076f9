/*
 * Explicitly instantiates the glide smoother for three parametric double filters, so their member
 * code is compiled in this file.
 */
#include "dsp/FilterParameterChangeSmoother.h"

namespace Vantor
{

template class FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 5, 1, TDFII, 0>>;
template class FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 3, 4, TDFII, 0>>;
template class FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 4, 4, TDFII, 0>>;

} // namespace Vantor
