/*
 * Checks a circuit that turns two pickup EMFs into one output sample, with solve preparing the
 * network for a configuration and sample rate and step advancing it by one sample. The coil
 * response is tested as a pure function of the configuration, while the other tests drive a
 * PickupCircuit through solve and then step. State carried between samples is node voltages,
 * capacitor currents, coil currents and the previous EMFs. The third argument of solve decides
 * whether that state is cleared, and a failed solve clears it regardless and leaves a circuit that
 * outputs zero.
 */
#include "engine/PickupCircuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Everything except the blend and the two types comes from initVoiceConfiguration, so the expected
// divider gains below depend on those defaults and must be worked out again if they change.
VoiceConfiguration circuitConfiguration(double blend, int32_t bridgeType, int32_t neckType)
{
    VoiceConfiguration configuration;
    initVoiceConfiguration(configuration);
    configuration.pickupBlend = blend;
    configuration.bridgePickupType = bridgeType;
    configuration.neckPickupType = neckType;
    return configuration;
}

// Compares exactly, with no tolerance, because a reset must write real zeros. A NaN in any of
// these values also makes it return false, so a poisoned state can't pass as a cleared one.
bool stateIsZero(const PickupCircuit& circuit)
{
    for (int k = 0; k < PickupCircuit::nodeCount; ++k)
        if (circuit.nodeVoltage[k] != 0.0 || circuit.capacitorCurrent[k] != 0.0)
            return false;
    return circuit.bridgeCurrent == 0.0 && circuit.neckCurrent == 0.0 && circuit.previousBridgeEmf == 0.0
           && circuit.previousNeckEmf == 0.0;
}
} // namespace

// Expected responses worked out by hand from the coil-averaged mode shape.
TEST(PickupCircuit, CoilResponseAveragesTheModeOverTheCoils)
{
    struct Row
    {
        // In the first row the bare mode shape at the pickup centre is sin(pi * 0.07 / 0.8636) =
        // 0.25190. Averaging across the coil lowers it slightly, to the expected 0.25188.
        const char* name;
        double lengthMetres;
        double coilGain;
        int32_t type;
        double positionMetres;
        int32_t string;
        int32_t stringCount;
        int32_t n;
        double expected;
    };
    // clang-format off
    const Row rows[] = {
        { "J single coil", 0.8636, 1.0, 4, 0.07, 0, 4, 1, 0.25188194293831079 },
        { "split coil, upper half", 0.8636, 1.0, 3, 0.15, 3, 4, 3, 0.9908497883674664 },
        { "MM humbucker, inner coil cut at the bridge", 0.7, 2.0, 5, 0.005, 1, 4, 2, 0.15196330553743903 },
        { "slanted, single string", 0.8636, 1.0, 1, 0.07, 0, 1, 6, 0.99328254638174351 },
        { "humbucker, high mode", 0.8636, 1.0, 2, 0.1, 2, 4, 40, 0.22770525853991996 },
        { "coil past the fret", 0.05, 1.0, 0, 0.2, 0, 4, 1, 0.0 },
        { "off", 0.8636, 1.0, 6, 0.07, 0, 4, 1, 0.0 },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        VoiceConfiguration configuration = circuitConfiguration(0.5, row.type, row.type);
        configuration.vibratingLengthMetres = row.lengthMetres;
        configuration.coilGain = row.coilGain;
        // Both pickups get the same type and position, so indexes 0 and 1 must return the same
        // number and one expected value serves for both.
        configuration.bridgePickupMetres = row.positionMetres;
        configuration.neckPickupMetres = row.positionMetres;
        configuration.stringIndex = row.string;
        configuration.stringCount = row.stringCount;
        EXPECT_NEAR(PickupCircuit::coilResponse(configuration, 0, row.n), row.expected, 1e-12);
        EXPECT_NEAR(PickupCircuit::coilResponse(configuration, 1, row.n), row.expected, 1e-12);
    }
}

// A held EMF on one coil settles at the resistive divider of the network (capacitors open, coils
// their winding resistance); the gains are the hand-solved divider for each blend and type pair.
TEST(PickupCircuit, StepResponseSettlesAtTheResistiveDivider)
{
    struct Row
    {
        double blend;
        int32_t bridgeType;
        int32_t neckType;
        double bridgeGain;
        double neckGain;
    };
    // Blends 0 and 1 mirror each other when the types match: the favoured coil passes 0.928 and
    // the other about four millionths of that. Type 6 gives no output and doesn't load the other
    // coil either, so at blend 0.5 the neck gain rises from 0.481 with two type 0 coils to 0.949.
    const Row rows[] = {
        { 0.0, 0, 0, 0.92763142782388108, 3.7105257112955239e-06 }, // neck shorted through 1 ohm
        { 0.5, 0, 0, 0.48122839669481565, 0.48122839669481565 },
        { 1.0, 0, 0, 3.7105257112955239e-06, 0.92763142782388108 },
        { 0.3, 2, 5, 0.86765604738340896, 0.066398218075051543 },
        { 0.8, 3, 4, 0.038641481236081562, 0.89600497688568359 },
        { 0.5, 6, 0, 0.0, 0.94875738588649772 },
        { 0.5, 1, 6, 0.9391344272962171, 0.0 },
    };
    constexpr double sampleRate = 48000.0;
    for (const Row& row : rows)
    {
        // The network is linear, so driving one coil with 1 V and the other with 0 V reads that
        // coil's gain straight from the output. Each run starts from a new circuit to keep the two
        // gains apart.
        for (const int32_t pickup : { 0, 1 })
        {
            SCOPED_TRACE(testing::Message() << "blend " << row.blend << ", types " << row.bridgeType << "/"
                                            << row.neckType << ", driving " << (pickup == 0 ? "bridge" : "neck"));
            PickupCircuit circuit;
            ASSERT_TRUE(PickupCircuit::solve(circuit, circuitConfiguration(row.blend, row.bridgeType, row.neckType),
                                             true, sampleRate));
            double y = 0.0;
            bool finite = true;
            // 24000 samples are half a second at 48 kHz, long enough for the transient to fall
            // below the 1e-9 tolerance.
            for (int i = 0; i < 24000; ++i)
            {
                y = PickupCircuit::step(circuit, pickup == 0 ? 1.0 : 0.0, pickup == 1 ? 1.0 : 0.0);
                // Latches a non-finite output from any sample, which a check of the last value
                // alone could miss, without recording an assertion per sample.
                finite = finite && std::isfinite(y);
            }
            EXPECT_TRUE(finite);
            EXPECT_NEAR(y, pickup == 0 ? row.bridgeGain : row.neckGain, 1e-9);
        }
    }
}

// Copies of one running circuit are solved again with and without the reset flag, so each result
// can be compared with the untouched original.
TEST(PickupCircuit, ResolvingKeepsOrClearsTheState)
{
    constexpr double sampleRate = 44100.0;
    const VoiceConfiguration configuration = circuitConfiguration(0.5, 0, 2);
    PickupCircuit running;
    ASSERT_TRUE(PickupCircuit::solve(running, configuration, true, sampleRate));
    for (int i = 0; i < 500; ++i)
        PickupCircuit::step(running, std::sin(0.05 * i), 0.5 * std::sin(0.031 * i));

    // Re-solving the same circuit without a reset continues exactly where it was: no click.
    PickupCircuit resolved = running;
    ASSERT_TRUE(PickupCircuit::solve(resolved, configuration, false, sampleRate));
    for (int i = 500; i < 600; ++i)
    {
        const double eb = std::sin(0.05 * i);
        const double en = 0.5 * std::sin(0.031 * i);
        // Equality is exact: solving again with the same inputs must reproduce the same
        // coefficients and leave every carried value alone. Both circuits advance here, so they
        // stay in step through sample 599.
        ASSERT_EQ(PickupCircuit::step(resolved, eb, en), PickupCircuit::step(running, eb, en)) << "sample " << i;
    }

    PickupCircuit reset = running;
    ASSERT_TRUE(PickupCircuit::solve(reset, configuration, true, sampleRate));
    EXPECT_TRUE(stateIsZero(reset));
    EXPECT_FALSE(stateIsZero(running));
}

// Each case first runs a valid circuit so that there is state to lose, then solves again with one
// broken input. The reset flag is false, so the zero state that follows can come only from the
// failure path.
TEST(PickupCircuit, SingularOrNonFiniteNetworkFallsSilent)
{
    struct Row
    {
        const char* name;
        // Takes the configuration and the sample rate by reference so that one table can spoil
        // either. The lambdas capture nothing, which lets them convert to this plain function
        // pointer.
        void (*adjust)(VoiceConfiguration&, double&);
    };
    // clang-format off
    const Row rows[] = {
        // Nothing connects the tone node: the system matrix has no inverse.
        { "floating tone node",
          [](VoiceConfiguration& c, double&) {
              // A resistance of 1e30 ohms leaves a conductance of about 1e-30, and the zero
              // capacitance removes the other path.
              c.tonePotOhms = 1e30;
              c.toneCapacitorFarads = 0.0;
          } },
        { "NaN tone setting", [](VoiceConfiguration& c, double&) { c.toneSetting = std::nan(""); } },
        { "NaN blend", [](VoiceConfiguration& c, double&) { c.pickupBlend = std::nan(""); } },
        { "infinite tone capacitor",
          [](VoiceConfiguration& c, double&) { c.toneCapacitorFarads = std::numeric_limits<double>::infinity(); } },
        { "NaN sample rate", [](VoiceConfiguration&, double& rate) { rate = std::nan(""); } },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PickupCircuit circuit;
        ASSERT_TRUE(PickupCircuit::solve(circuit, circuitConfiguration(0.5, 0, 0), true, 48000.0));
        for (int i = 0; i < 100; ++i)
            PickupCircuit::step(circuit, 1.0, -1.0);

        VoiceConfiguration configuration = circuitConfiguration(0.5, 0, 0);
        double sampleRate = 48000.0;
        row.adjust(configuration, sampleRate);
        EXPECT_FALSE(PickupCircuit::solve(circuit, configuration, false, sampleRate));
        EXPECT_TRUE(stateIsZero(circuit));
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(PickupCircuit::step(circuit, 1.0, 1.0), 0.0) << "sample " << i;
        // An output of zero could hide a NaN kept inside the circuit, so a node voltage is checked
        // as well after the silent steps.
        EXPECT_TRUE(std::isfinite(circuit.nodeVoltage[4]));
    }
}

// A circuit that was never solved must output zero even with both coils driven, so stepping before
// the first solve is allowed.
TEST(PickupCircuit, IdleCircuitIsSilent)
{
    PickupCircuit circuit;
    EXPECT_EQ(circuit.sampleRate, 48000.0);
    EXPECT_EQ(circuit.bridgeResistance, 6000.0);
    EXPECT_EQ(circuit.bridgeInductance, 2.5);
    EXPECT_EQ(PickupCircuit::step(circuit, 1.0, 1.0), 0.0);
}
