#include "engine/PickupCircuit.h"

double PickupCircuit::coilResponse(const VoiceConfiguration&, int32_t, int32_t) { return 0.0; }

bool PickupCircuit::solve(PickupCircuit&, const VoiceConfiguration&, bool, double) { return false; }

double PickupCircuit::step(PickupCircuit&, double, double) { return 0.0; }
