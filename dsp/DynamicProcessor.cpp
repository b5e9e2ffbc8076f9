/*
 * Instantiates the double-precision dynamics classes once, matching the header's extern template
 * declarations.
 */
#include "dsp/DynamicProcessor.h"

namespace Vantor
{

template class BaseDynamicProcessor<double>;
template class Gate<double>;
template class Compressor<double>;
template class SoftKneeCompressor<double>;

} // namespace Vantor
