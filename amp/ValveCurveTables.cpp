/*
 * Builds the ValveCurve records for the preamp stages and the power valves over spline coefficient
 * tables embedded as binary blobs. Each blob is read in place as rows of four doubles, and each
 * record's storedRows is the blob's size divided by the row size. preamp and powerValve each keep
 * a function-local static array, made once on the first call, and return a reference into it. The
 * knots and lo of each record come from the shared valveCurveTenths when the record is made.
 */
#include "amp/ValveCurveTables.h"

#include "core/EmbeddedData.h"

#include <cassert>

// The tables are little-endian doubles, four per row.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "valve curve tables are little-endian");
// rowBytes below relies on this: a row is 4 * 8 = 32 bytes.
static_assert(sizeof(double) == 8, "valve curve tables hold IEEE doubles");

// Each line provides a blob and its byte count under the name with _size appended. The eight Stage
// blobs back preamp's entries in order, and the others back powerValve's entries as an A and a B
// table per valve type.
QUARNET_EMBEDDED_FILE(valveCurveStage1P);
QUARNET_EMBEDDED_FILE(valveCurveStage2P);
QUARNET_EMBEDDED_FILE(valveCurveStage3C);
QUARNET_EMBEDDED_FILE(valveCurveStage4AP);
QUARNET_EMBEDDED_FILE(valveCurveStage4AV);
QUARNET_EMBEDDED_FILE(valveCurveStage4BP);
QUARNET_EMBEDDED_FILE(valveCurveStage4BV);
QUARNET_EMBEDDED_FILE(valveCurveStage5C);
QUARNET_EMBEDDED_FILE(valveCurveEL34A);
QUARNET_EMBEDDED_FILE(valveCurveEL34B);
QUARNET_EMBEDDED_FILE(valveCurve6L6A);
QUARNET_EMBEDDED_FILE(valveCurve6L6B);
QUARNET_EMBEDDED_FILE(valveCurveKT88A);
QUARNET_EMBEDDED_FILE(valveCurveKT88B);
QUARNET_EMBEDDED_FILE(valveCurveKT77A);
QUARNET_EMBEDDED_FILE(valveCurveKT77B);
QUARNET_EMBEDDED_FILE(valveCurveEL84A);
QUARNET_EMBEDDED_FILE(valveCurveEL84B);
QUARNET_EMBEDDED_FILE(valveCurve6V6A);
QUARNET_EMBEDDED_FILE(valveCurve6V6B);

namespace Vantor
{
namespace ValveCurveTables
{
namespace
{

// For example, a table of 748 segments needs 748 * 32 = 23936 bytes for storedRows to equal
// segments.
constexpr std::size_t rowBytes = 4 * sizeof(double);

const double* rowsOf(const unsigned char* blob)
{
    // The blobs are 16-byte aligned (see EmbeddedData.h).
    return reinterpret_cast<const double*>(blob);
}

// Index scales of the output valves' tables.
constexpr double scaleUp = 10.000000000001;
// Each output valve table takes one of these as its scale. For EL34A at v = 0, the position is (0
// + 207) * scaleUp, just above 2070, which truncates to segment 2070 of 4560.
constexpr double scaleDown = 9.999999999998;

// Straight-line tail of an output valve at cut-off: practically the 450 V supply.
constexpr double cutOffSlope = -5.684342e-13;

} // namespace

// In the first record, lo is -15.7 and hi is the tenth at -157 + 748 = 591, which is 59.1; the
// thresholds L and U sit within rounding of these two ends. The argument must convert to 0 ..
// preampCurveCount - 1, and the assert checks that only when NDEBUG is unset.
const ValveCurve& preamp(Preamp curve)
{
    // loTenths, n, scale, L, U, lower tail (intercept, slope), upper tail (intercept, slope)
    static const ValveCurve curves[preampCurveCount] = {
        {-157, 748, 10.0, -15.699999999999962, 59.10000000000057, 5.963112e-19, 0.0, 0.00196309995238866,
         -7.9096133294e-06, rowsOf(valveCurveStage1P), valveCurveStage1P_size / rowBytes},
        {-172, 763, 10.0, -17.199999999999974, 59.10000000000057, 1.246832e-18, 0.0, 0.00366299591112196,
         -1.33360927204e-05, rowsOf(valveCurveStage2P), valveCurveStage2P_size / rowBytes},
        {-173, 3673, 10.0, -17.299999999999976, 350.0000000000111, 347.0733786689694, 0.0, 144.3714185280659,
         0.00806051485937859, rowsOf(valveCurveStage3C), valveCurveStage3C_size / rowBytes},
        {-158, 203, 10.0, -15.79999999999996, 4.500000000000001, 4.5226e-17, 2.807634e-18, 0.00167143936802209,
         -2.555594e-08, rowsOf(valveCurveStage4AP), valveCurveStage4AP_size / rowBytes},
        {-158, 203, 10.0, -15.79999999999996, 4.500000000000001, 312.64472362234415, 0.0, 27.203243630989487, 0.0,
         rowsOf(valveCurveStage4AV), valveCurveStage4AV_size / rowBytes},
        {-167, 200, 10.0, -16.699999999999967, 3.3000000000000025, 9.022763e-17, 5.296804e-18, 0.00348197025177875,
         3.173955033594e-05, rowsOf(valveCurveStage4BP), valveCurveStage4BP_size / rowBytes},
        {-167, 200, 10.0, -16.699999999999967, 3.3000000000000025, 335.53572025846256, 0.0, 37.4374826273343, 0.0,
         rowsOf(valveCurveStage4BV), valveCurveStage4BV_size / rowBytes},
        {-114, 137, 10.0, -11.399999999999975, 2.3000000000000016, 291.5091667456055, -5.857714e-09, 125.65778617163676,
         0.0, rowsOf(valveCurveStage5C), valveCurveStage5C_size / rowBytes},
    };
    const int index = static_cast<int>(curve);
    assert(index >= 0 && index < preampCurveCount);
    return curves[index];
}

// Entries are laid out as type A, then type B, at typeIndex * 2 + half. For example, typeIndex 1
// with half 1 selects entry 3, the 6L6B table. For EL34A, the upper end is the tenth at -2070 +
// 4560 = 2490, which is 249 V, and U lies just below it.
const ValveCurve& powerValve(int typeIndex, int half)
{
    // The lower tail starts at lo itself: loTenths, n, scale, lo, U,
    // cut-off line (Lc, slope), upper tail (u0, -u1).
    static const ValveCurve curves[powerValveTypeCount * 2] = {
        {-2070, 4560, scaleUp, -207.0, 248.99999999998263, 449.99999999988006, cutOffSlope, 6.066064988339466,
         -0.00909701577477547, rowsOf(valveCurveEL34A), valveCurveEL34A_size / rowBytes},
        {-2260, 4390, scaleUp, -226.0, 212.9999999999836, 449.99999999988006, cutOffSlope, 6.800967157861737,
         -0.01223565372835259, rowsOf(valveCurveEL34B), valveCurveEL34B_size / rowBytes},
        {-2550, 5040, scaleUp, -255.0, 248.9999999999799, 449.99999999988006, cutOffSlope, 6.051678648105169,
         -0.00868072465483532, rowsOf(valveCurve6L6A), valveCurve6L6A_size / rowBytes},
        {-2780, 4910, scaleDown, -278.0, 212.99999999998687, 449.9999999998977, cutOffSlope, 6.881459454157657,
         -0.01199327902454318, rowsOf(valveCurve6L6B), valveCurve6L6B_size / rowBytes},
        {-3650, 6140, scaleDown, -365.0, 249.0000000000046, 449.99999999960664, cutOffSlope, 4.068012355957311,
         -0.00541587545341424, rowsOf(valveCurveKT88A), valveCurveKT88A_size / rowBytes},
        {-3990, 6120, scaleDown, -399.0, 213.00000000001438, 449.9999999998977, cutOffSlope, 4.545228960079416,
         -0.00736708815247719, rowsOf(valveCurveKT88B), valveCurveKT88B_size / rowBytes},
        {-1960, 4450, scaleUp, -196.0, 248.99999999998326, 449.99999999988006, cutOffSlope, 5.231160546984781,
         -0.00806416840024628, rowsOf(valveCurveKT77A), valveCurveKT77A_size / rowBytes},
        {-2140, 4270, scaleUp, -214.0, 212.99999999998428, 449.99999999988006, cutOffSlope, 5.895772024705701,
         -0.0110615235589024, rowsOf(valveCurveKT77B), valveCurveKT77B_size / rowBytes},
        {-1190, 3680, scaleUp, -119.0, 248.99999999998764, 449.9999999999528, cutOffSlope, 5.98572199024295,
         -0.01012812667724963, rowsOf(valveCurveEL84A), valveCurveEL84A_size / rowBytes},
        {-1300, 3430, scaleUp, -130.0, 212.99999999998906, 449.99999999988006, cutOffSlope, 6.637920412210101,
         -0.01333137073460909, rowsOf(valveCurveEL84B), valveCurveEL84B_size / rowBytes},
        {-3250, 5740, scaleDown, -325.0, 248.9999999999955, 449.99999999960664, cutOffSlope, 21.46431913233877,
         -0.03516791099342087, rowsOf(valveCurve6V6A), valveCurve6V6A_size / rowBytes},
        {-3560, 5690, scaleDown, -356.0, 213.0000000000046, 449.9999999998977, cutOffSlope, 24.394882855086983,
         -0.04772481176767145, rowsOf(valveCurve6V6B), valveCurve6V6B_size / rowBytes},
    };
    // The same debug-only check as in preamp: half must be 0 or 1.
    assert(typeIndex >= 0 && typeIndex < powerValveTypeCount && (half == 0 || half == 1));
    return curves[typeIndex * 2 + half];
}

} // namespace ValveCurveTables
} // namespace Vantor
