/*
 * Builds the float and double forms of both detectors once, for the header's extern declarations.
 */
#include "dsp/EnvelopeDetector.h"

namespace Vantor
{

template class EnvelopeDetector<float>;
template class EnvelopeDetector<double>;
template class PeakDetector<float>;
template class PeakDetector<double>;

} // namespace Vantor
