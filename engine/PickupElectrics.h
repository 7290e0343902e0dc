#pragma once

#include "engine/InstrumentVocabulary.h"

#include <cstdint>

// Electrical values behind each type's tone filter (types 0..5).
struct PickupTypeElectrics
{
    double resistanceOhms;
    double inductanceHenries;
    double capacitanceFarads;
    double loadOhms;
};

inline constexpr PickupTypeElectrics pickupTypeElectrics[6] = {
    { 6000.0, 2.3, 5.7e-10, 110000.0 },  { 7200.0, 3.1, 6.0e-10, 115000.0 }, { 8200.0, 4.4, 6.5e-10, 155000.0 },
    { 10500.0, 5.2, 6.8e-10, 130000.0 }, { 7600.0, 2.9, 6.2e-10, 115000.0 }, { 4300.0, 2.0, 5.5e-10, 150000.0 },
};

// Coil values of the passive circuit model (types 0..6; an off pickup keeps type 0's coil but
// is left unconnected).
struct PickupCoilElectrics
{
    double resistanceOhms;
    double inductanceHenries;
    double capacitanceFarads;
};

inline constexpr PickupCoilElectrics pickupCoilElectrics[pickupTypeCount] = {
    { 6000.0, 2.5, 1.5e-10 }, { 7200.0, 3.1, 1.8e-10 }, { 8200.0, 4.4, 2.3e-10 }, { 10500.0, 5.2, 2.6e-10 },
    { 7600.0, 2.9, 2.0e-10 }, { 4300.0, 2.0, 1.3e-10 }, { 6000.0, 2.5, 1.5e-10 },
};

// Magnetic aperture of each type's coil along the string (metres, types 0..5): the ordinary
// voices' per-mode coupling and the slap model's coil response use slightly different widths.
inline constexpr double couplingApertureMetres[6] = { 0.0075, 0.0075, 0.0065, 0.01, 0.007, 0.0085 };
inline constexpr double coilApertureMetres[6] = { 0.012, 0.012, 0.0065, 0.01, 0.012, 0.0085 };

// Coil placement around the pickup position (metres).
inline constexpr double humbuckerCoilOffsetMetres = 0.009;
inline constexpr double humbuckerMMCoilOffsetMetres = 0.012;
inline constexpr double splitCoilOffsetMetres = 0.006;
inline constexpr double slantOffsetMetres = 0.006;
