#pragma once

#include "engine/VoiceConfiguration.h"

#include <cstdint>

// The passive electric circuit a slap-model voice is heard through: bridge and neck coils, the
// blend pot, tone pot and capacitor, volume pot, load and cable, discretised with the
// trapezoidal rule. A default-constructed circuit is idle: silent, at 48 kHz with type 0's coil.
struct PickupCircuit
{
    static constexpr int size = 7; // V0..V4, bridge coil current, neck coil current
    static constexpr int nodeCount = 5;

    double inverse[size * size] = {}; // inverse of the system matrix, row-major
    // Node capacitances: bridge coil, neck coil, mix node (none), tone capacitor, cable.
    double capacitance[nodeCount] = {};

    double nodeVoltage[nodeCount] = {};
    double capacitorCurrent[nodeCount] = {};
    double bridgeCurrent = 0.0;
    double neckCurrent = 0.0;
    double previousBridgeEmf = 0.0;
    double previousNeckEmf = 0.0;

    double sampleRate = 48000.0;
    double bridgeResistance = 6000.0;
    double neckResistance = 6000.0;
    double bridgeInductance = 2.5;
    double neckInductance = 2.5;

    // Response of slap-model mode n to one pickup (0 bridge, 1 neck): the mode shape averaged over
    // the coil apertures at the configuration's positions.
    static double coilResponse(const VoiceConfiguration& configuration, int32_t pickup, int32_t n);

    // Builds and inverts the system matrix for the configuration. resetState clears voltages and
    // currents; otherwise they are kept so a re-solve does not click. Returns false when the
    // network is singular: the circuit is then left silent with a cleared state.
    static bool solve(PickupCircuit& circuit, const VoiceConfiguration& configuration, bool resetState,
                      double sampleRate);

    // Advances one sample with the coils' EMFs and returns the output voltage.
    static double step(PickupCircuit& circuit, double bridgeEmf, double neckEmf);
};
