// The amplifier's tables (see core/EmbeddedData.h), committed as
// little-endian binary files under amp/data/: the valve curves (read by
// ValveCurveTables.cpp) and the built-in impulse responses, written by
// tools/impulse_responses/generate.py (read by BuiltInImpulseResponses.cpp).
// The build gives the assembler amp/data/ as its include folder.

#include "core/EmbeddedData.h"

QUARNET_EMBED_FILE(valveCurveStage1P, "valve_stage1_p.bin")
QUARNET_EMBED_FILE(valveCurveStage2P, "valve_stage2_p.bin")
QUARNET_EMBED_FILE(valveCurveStage3C, "valve_stage3_c.bin")
QUARNET_EMBED_FILE(valveCurveStage4AP, "valve_stage4a_p.bin")
QUARNET_EMBED_FILE(valveCurveStage4AV, "valve_stage4a_v.bin")
QUARNET_EMBED_FILE(valveCurveStage4BP, "valve_stage4b_p.bin")
QUARNET_EMBED_FILE(valveCurveStage4BV, "valve_stage4b_v.bin")
QUARNET_EMBED_FILE(valveCurveStage5C, "valve_stage5_c.bin")
QUARNET_EMBED_FILE(valveCurveEL34A, "valve_el34_a.bin")
QUARNET_EMBED_FILE(valveCurveEL34B, "valve_el34_b.bin")
QUARNET_EMBED_FILE(valveCurve6L6A, "valve_6l6_a.bin")
QUARNET_EMBED_FILE(valveCurve6L6B, "valve_6l6_b.bin")
QUARNET_EMBED_FILE(valveCurveKT88A, "valve_kt88_a.bin")
QUARNET_EMBED_FILE(valveCurveKT88B, "valve_kt88_b.bin")
QUARNET_EMBED_FILE(valveCurveKT77A, "valve_kt77_a.bin")
QUARNET_EMBED_FILE(valveCurveKT77B, "valve_kt77_b.bin")
QUARNET_EMBED_FILE(valveCurveEL84A, "valve_el84_a.bin")
QUARNET_EMBED_FILE(valveCurveEL84B, "valve_el84_b.bin")
QUARNET_EMBED_FILE(valveCurve6V6A, "valve_6v6_a.bin")
QUARNET_EMBED_FILE(valveCurve6V6B, "valve_6v6_b.bin")
QUARNET_EMBED_FILE(cabinetResponseData, "ir_cabinet.bin")
QUARNET_EMBED_FILE(impedanceCurveResponseData, "ir_impedance_curve.bin")
QUARNET_EMBED_FILE(eqCurveResponseData, "ir_eq_curve.bin")

QUARNET_EMBED_END
