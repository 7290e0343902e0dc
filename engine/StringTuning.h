#pragma once

// One string at one fret: what the voice set-up, legato and the slap model need of its physics.
struct StringTuning
{
    double length = 0.0;        // vibrating length, metres
    double tension = 0.0;       // newtons
    double coreDiameter = 0.0;  // metres
    double outerDiameter = 0.0; // metres
    double inharmonicity = 0.0; // B in f_n = n f0 sqrt((1 + B n^2) / (1 + B))
    double fundamental = 0.0;   // Hz
};
