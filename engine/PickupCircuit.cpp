#include "engine/PickupCircuit.h"

#include "engine/MathConstants.h"
#include "engine/PickupElectrics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
constexpr int N = PickupCircuit::size;
constexpr double singularPivot = 1e-20;

// Variable order of the circuit equations.
constexpr int vBridge = 0;
constexpr int vNeck = 1;
constexpr int vMix = 2;
constexpr int vTone = 3;
constexpr int vOutput = 4;
constexpr int iBridge = 5;
constexpr int iNeck = 6;

double conductance(double ohms) { return 1.0 / std::max(ohms, 1.0); }

// The mode shape sin(n pi y / L) averaged over a coil of the given width centred at centreMetres.
double averagedCoil(const VoiceConfiguration& configuration, int32_t n, double centreMetres, double widthMetres)
{
    const double L = configuration.vibratingLengthMetres;
    const double a = std::max(centreMetres - widthMetres / 2.0, 0.0);
    const double b = std::min(centreMetres + widthMetres / 2.0, L);
    if (a >= b)
        return 0.0;
    const double k = n * pi / L;
    return configuration.coilGain * L * (std::cos(k * a) - std::cos(k * b)) / (n * pi * widthMetres);
}

// Gauss-Jordan inversion with partial pivoting (first row wins a tie). Returns false when an
// entry is not finite or a pivot is below singularPivot in magnitude.
bool invert(double matrix[N][N], double inverse[N * N])
{
    double augmented[N][2 * N] = {};
    for (int r = 0; r < N; ++r)
    {
        for (int c = 0; c < N; ++c)
            augmented[r][c] = matrix[r][c];
        augmented[r][N + r] = 1.0;
    }

    // The step reuses the capacitor and coil terms, so an infinite entry is as unusable as a NaN.
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (!std::isfinite(matrix[r][c]))
                return false;

    for (int i = 0; i < N; ++i)
    {
        int pivotRow = i;
        for (int r = i + 1; r < N; ++r)
            if (std::abs(augmented[r][i]) > std::abs(augmented[pivotRow][i]))
                pivotRow = r;
        // Written so that a NaN pivot also counts as singular.
        if (!(std::abs(augmented[pivotRow][i]) >= singularPivot))
            return false;
        if (pivotRow != i)
            for (int c = 0; c < 2 * N; ++c)
                std::swap(augmented[i][c], augmented[pivotRow][c]);

        const double pivot = augmented[i][i];
        for (int c = 0; c < 2 * N; ++c)
            augmented[i][c] /= pivot;
        for (int r = 0; r < N; ++r)
        {
            if (r == i)
                continue;
            const double factor = augmented[r][i];
            if (factor == 0.0)
                continue;
            for (int c = 0; c < 2 * N; ++c)
                augmented[r][c] -= factor * augmented[i][c];
        }
    }

    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
        {
            if (!std::isfinite(augmented[r][N + c]))
                return false;
            inverse[r * N + c] = augmented[r][N + c];
        }
    return true;
}
} // namespace

double PickupCircuit::coilResponse(const VoiceConfiguration& configuration, int32_t pickup, int32_t n)
{
    const bool bridge = pickup == 0;
    const int32_t type =
        std::clamp(bridge ? configuration.bridgePickupType : configuration.neckPickupType, 0, pickupTypeOff);
    if (type == pickupTypeOff)
        return 0.0;

    const double position = bridge ? configuration.bridgePickupMetres : configuration.neckPickupMetres;
    const double width = coilApertureMetres[type];

    if (type == pickupTypeHumbucker || type == pickupTypeHumbuckerMM)
    {
        const double d = type == pickupTypeHumbucker ? humbuckerCoilOffsetMetres : humbuckerMMCoilOffsetMetres;
        return (averagedCoil(configuration, n, position - d, width)
                + averagedCoil(configuration, n, position + d, width))
               * 0.5;
    }

    double offset = 0.0;
    const int32_t count = configuration.stringCount;
    const int32_t string = configuration.stringIndex;
    if (type == pickupTypeSplit)
        offset = string < (count + 1) / 2 ? -splitCoilOffsetMetres : splitCoilOffsetMetres;
    else if (type == pickupTypeSlanted)
        offset = (1.0 - static_cast<double>(string) / (std::max(count, 2) - 1)) * slantOffsetMetres;
    return averagedCoil(configuration, n, position + offset, width);
}

// Nodal equations of the passive guitar circuit, trapezoidal rule (K = 2 fs): each capacitor is
// a conductance C K with a history current, each coil a series R + L K with an EMF source. The
// blend pot splits into a part to ground and a link to the mix node for each pickup; the mix
// node feeds the tone network and, through a 1-ohm link, the output node loaded by the volume
// pot, the amplifier input and the cable. The matrix is inverted once, so a sample costs one
// 7 x 7 multiply.
bool PickupCircuit::solve(PickupCircuit& circuit, const VoiceConfiguration& configuration, bool resetState,
                          double sampleRate)
{
    const double K = 2.0 * sampleRate;
    const PickupCoilElectrics& bridgeCoil =
        pickupCoilElectrics[std::clamp(configuration.bridgePickupType, 0, pickupTypeOff)];
    const PickupCoilElectrics& neckCoil =
        pickupCoilElectrics[std::clamp(configuration.neckPickupType, 0, pickupTypeOff)];
    const double blend = configuration.pickupBlend;
    const double Rp = configuration.blendPotOhms;

    double bridgeGround = 0.0;
    double bridgeLink = 0.0;
    if (configuration.bridgePickupType < pickupTypeOff)
    {
        const double s = std::min(2.0 * (1.0 - blend), 1.0);
        bridgeGround = conductance(s * Rp);
        bridgeLink = conductance((1.0 - s) * Rp);
    }
    double neckGround = 0.0;
    double neckLink = 0.0;
    if (configuration.neckPickupType < pickupTypeOff)
    {
        const double s = std::min(2.0 * blend, 1.0);
        neckGround = conductance(s * Rp);
        neckLink = conductance((1.0 - s) * Rp);
    }
    const double toneG = conductance(configuration.tonePotOhms * configuration.toneSetting);
    const double Ct = configuration.toneCapacitorFarads;
    const double Cc = configuration.cableCapacitanceFarads;

    double m[N][N] = {};
    m[vBridge][vBridge] = bridgeCoil.capacitanceFarads * K + bridgeGround + bridgeLink;
    m[vBridge][vMix] = -bridgeLink;
    m[vBridge][iBridge] = -1.0;
    m[vNeck][vNeck] = neckCoil.capacitanceFarads * K + neckGround + neckLink;
    m[vNeck][vMix] = -neckLink;
    m[vNeck][iNeck] = -1.0;
    m[vMix][vBridge] = -bridgeLink;
    m[vMix][vNeck] = -neckLink;
    m[vMix][vMix] = bridgeLink + neckLink + toneG + 1.0;
    m[vMix][vTone] = -toneG;
    m[vMix][vOutput] = -1.0;
    m[vTone][vMix] = -toneG;
    m[vTone][vTone] = Ct * K + toneG;
    m[vOutput][vMix] = -1.0;
    m[vOutput][vOutput] = conductance(configuration.loadOhms) + conductance(configuration.volumePotOhms) + Cc * K + 1.0;
    m[iBridge][vBridge] = 1.0;
    m[iBridge][iBridge] = bridgeCoil.resistanceOhms + bridgeCoil.inductanceHenries * K;
    m[iNeck][vNeck] = 1.0;
    m[iNeck][iNeck] = neckCoil.resistanceOhms + neckCoil.inductanceHenries * K;

    double inverse[N * N];
    if (!invert(m, inverse))
    {
        // No reachable setting gets here; stay silent with a clean state rather than emit NaN.
        circuit = PickupCircuit {};
        return false;
    }

    std::copy(inverse, inverse + N * N, circuit.inverse);
    circuit.capacitance[vBridge] = bridgeCoil.capacitanceFarads;
    circuit.capacitance[vNeck] = neckCoil.capacitanceFarads;
    circuit.capacitance[vMix] = 0.0;
    circuit.capacitance[vTone] = Ct;
    circuit.capacitance[vOutput] = Cc;
    circuit.sampleRate = sampleRate;
    circuit.bridgeResistance = bridgeCoil.resistanceOhms;
    circuit.neckResistance = neckCoil.resistanceOhms;
    circuit.bridgeInductance = bridgeCoil.inductanceHenries;
    circuit.neckInductance = neckCoil.inductanceHenries;

    if (resetState)
    {
        std::fill(std::begin(circuit.nodeVoltage), std::end(circuit.nodeVoltage), 0.0);
        std::fill(std::begin(circuit.capacitorCurrent), std::end(circuit.capacitorCurrent), 0.0);
        circuit.bridgeCurrent = 0.0;
        circuit.neckCurrent = 0.0;
        circuit.previousBridgeEmf = 0.0;
        circuit.previousNeckEmf = 0.0;
    }
    return true;
}

double PickupCircuit::step(PickupCircuit& circuit, double bridgeEmf, double neckEmf)
{
    const double K = 2.0 * circuit.sampleRate;
    double rhs[N];
    for (int k = 0; k < nodeCount; ++k)
        rhs[k] = circuit.capacitance[k] * K * circuit.nodeVoltage[k] + circuit.capacitorCurrent[k];
    rhs[iBridge] = (circuit.bridgeInductance * K - circuit.bridgeResistance) * circuit.bridgeCurrent + bridgeEmf
                   + circuit.previousBridgeEmf - circuit.nodeVoltage[vBridge];
    rhs[iNeck] = (circuit.neckInductance * K - circuit.neckResistance) * circuit.neckCurrent + neckEmf
                 + circuit.previousNeckEmf - circuit.nodeVoltage[vNeck];

    double x[N];
    for (int r = 0; r < N; ++r)
    {
        double sum = 0.0;
        for (int c = 0; c < N; ++c)
            sum += circuit.inverse[r * N + c] * rhs[c];
        x[r] = sum;
    }

    for (int k = 0; k < nodeCount; ++k)
    {
        const double previous = circuit.nodeVoltage[k];
        circuit.nodeVoltage[k] = x[k];
        circuit.capacitorCurrent[k] = circuit.capacitance[k] * K * (x[k] - previous) - circuit.capacitorCurrent[k];
    }
    circuit.bridgeCurrent = x[iBridge];
    circuit.neckCurrent = x[iNeck];
    circuit.previousBridgeEmf = bridgeEmf;
    circuit.previousNeckEmf = neckEmf;
    return circuit.nodeVoltage[vOutput];
}
