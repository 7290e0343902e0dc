/*
 * Checks how strongly one string mode drives a pickup, given the string, pickup type, mode number,
 * frequencies, sounding length and pickup position. The first test compares a table of cases with
 * hand-worked values, including coils that lie beyond the fretted end of the string. The second
 * covers a vanishing aperture angle and type numbers outside 0 to 6, where the result must stay
 * finite.
 */
#include "engine/MathConstants.h"
#include "engine/PickupCoupling.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected couplings worked out by hand from the aperture-window model, not by running this code.
TEST(PickupModeCoupling, CoilTypesPositionsAndStrings)
{
    struct Row
    {
        const char* name;
        float scaleLengthInches;
        int32_t stringCount;
        int32_t string;
        int32_t type;
        int32_t n;
        double modeFrequencyHz;
        double lengthMetres;
        double fundamentalHz;
        // A fraction of the scale length, not of the sounding length. In the first row 0.1 * 25.5
        // inches is 0.06477 m on a 0.6477 m string, so sin(0.1 * pi) = 0.3090 times a gain of 0.73
        // gives 0.22558, and the aperture window trims that to 0.225576. The 0.13 humbucker row is
        // centred at 0.0842 m on a 0.0810 m string, yet one coil still reaches the string and
        // contributes.
        double position;
        double expected;
    };
    // clang-format off
    const Row rows[] = {
        { "single coil, n 1", 25.5f, 6, 0, 0, 1, 82.4, 0.6477, 82.4, 0.1, 0.22557640890321501 },
        { "single coil, fretted, n 7", 25.5f, 6, 2, 0, 7, 771.4, 0.52, 110.0, 0.22, -1.2986865104074012 },
        { "slanted, lowest string", 25.5f, 6, 0, 1, 3, 247.2, 0.6477, 82.4, 0.1, 1.8767928682661099 },
        { "slanted, highest string", 25.5f, 6, 5, 1, 3, 988.8, 0.6477, 329.6, 0.1, 1.7713233465106664 },
        { "slanted, single string", 25.5f, 1, 0, 1, 2, 164.8, 0.6477, 82.4, 0.1, 0.89207796986159971 },
        { "humbucker", 25.5f, 6, 3, 2, 4, 784.4, 0.6477, 196.0, 0.1, 2.7353771197226617 },
        { "MM humbucker", 34.0f, 4, 1, 5, 5, 275.0, 0.8636, 55.0, 0.19, 0.55717104171488729 },
        { "split coil, lower half", 34.0f, 5, 2, 3, 2, 110.0, 0.8636, 55.0, 0.24, 1.4515758938286656 },
        { "split coil, upper half", 34.0f, 5, 3, 3, 2, 146.8, 0.8636, 73.4, 0.24, 1.4595762862122013 },
        { "J single coil, n 9", 34.0f, 4, 0, 4, 9, 371.7, 0.8636, 41.3, 0.1, 2.0281003868980259 },
        { "off", 25.5f, 6, 0, 6, 1, 82.4, 0.6477, 82.4, 0.1, 0.0 },
        { "coil beyond the fret", 25.5f, 6, 0, 0, 1, 659.0, 0.0809625, 659.0, 0.24, 0.0 },
        { "humbucker, one coil beyond the fret", 25.5f, 6, 0, 2, 1, 659.0, 0.0809625, 659.0, 0.13,
          0.080819386159439427 },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EngineSettings settings;
        settings.scaleLength = row.scaleLengthInches;
        settings.stringCount = row.stringCount;
        const double coupling = pickupModeCoupling(settings, row.string, row.type, row.n, row.modeFrequencyHz,
                                                   row.lengthMetres, row.fundamentalHz, row.position);
        // The tolerance is relative for couplings above 1 and stays at 1e-12 below that, so rows
        // that expect 0 still have a usable margin.
        EXPECT_NEAR(coupling, row.expected, 1e-12 * std::max(1.0, std::abs(row.expected)));
    }
}

TEST(PickupModeCoupling, NarrowWindowAndOutOfRangeTypesStayFinite)
{
    const EngineSettings settings;
    // A string so long that the aperture angle falls below 1e-9: the window is 1, not 0/0.
    const double lengthMetres = 1e8;
    const double x = 0.1 * 25.5 * 0.0254;
    const double coupling = pickupModeCoupling(settings, 0, 0, 1, 100.0, lengthMetres, 100.0, 0.1);
    // The coupling is only about 1.5e-9 here, so the usual 1e-12 would accept an error of nearly
    // one part in a thousand. 1e-20 keeps the check tight.
    EXPECT_NEAR(coupling, std::sin(pi * x / lengthMetres) * 0.73, 1e-20);

    for (const int32_t type : { -5, 7, 1000 })
        EXPECT_TRUE(std::isfinite(pickupModeCoupling(settings, 0, type, 2, 200.0, 0.6477, 100.0, 0.1)))
            << "type " << type;
}
