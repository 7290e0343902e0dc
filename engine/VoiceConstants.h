#pragma once

// Voice-model constants that voice start and both render loops share.

// Largest pitch rise of the tension modulation, as a frequency ratio minus 1.
inline constexpr double maxTensionStretch = 0.0609;
// Smoothing of the output follower that tells when a voice has died away.
inline constexpr double followerCoeff = 0.015;
// A voice has died away when its oscillators are this quiet; it then fades out over endFadeSeconds.
inline constexpr double silentEnergy = 1e-10;
inline constexpr double endFadeSeconds = 0.04;
