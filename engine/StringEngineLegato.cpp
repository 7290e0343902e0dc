// StringEngine: legato moves, fretboard drags and slides, and the glides and fret steps of sounding voices.
#include "engine/StringEngine.h"

#include "engine/EngineRandom.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"

#include <algorithm>
#include <cmath>

namespace
{
// Moves sounding voices to new pitches without plucking them again. A legato note picks a source
// voice and retunes it through legatoTransition, which a hand-back to a still held note also uses.
// Drag gestures, matched by source key, set a fret target on the voice. The pitch then travels in
// advancePitchMovement, which works off the voice's countdowns and either steps one fret or
// advances a glide. The retuning paths clear string contacts and set the tension coefficients
// before they touch the partials, and slap voices branch off to their own model.
constexpr double dragEpsilonFrets = 0.00001;

// Legato source: how close and how settled a voice must be to take a new note.
constexpr int32_t maxAnyStringInterval = 7;
constexpr double minSourceSeconds = 0.008;

// Legato move: glide lengths up (hammer-on) and down (pull-off), and the strength of the
// finger's impulse on the string.
constexpr double hammerGlideSeconds = 0.002;
constexpr double pullGlideSeconds = 0.0032;
constexpr double hammerExcitation = 0.02;
constexpr double pullExcitation = 0.014;
constexpr double legatoSlideSeconds = 0.075; // a legato slide glides slower than a hammer-on
constexpr int32_t legatoSlideMinSamples = 8;

// Fretted drag: a step every 1.5 to 5 ms, faster drags step faster.
constexpr double minStepSeconds = 0.0015;
constexpr double maxStepSeconds = 0.005;
constexpr double fullScrapeFretsPerSecond = 30.0;
constexpr double fretlessGlideSeconds = 0.008;
constexpr double dragCouplingSeconds = 0.012;
constexpr double fretStepCouplingSeconds = 0.003;
constexpr int32_t glideUpdateSamples = 8;

// The finger's impulse on each partial of a legato move: its shape at the fretting point, a
// high-frequency roll-off, and a twin share.
constexpr double legatoImpulsePoint = 0.86;
constexpr double legatoImpulseRolloffHz = 7300.0;
constexpr double legatoTwinShare = 0.18;
constexpr double legatoVelocityExponent = 1.1;
constexpr double legatoEnergyFloor = 0.003;
// Fret or slide noise of a legato move: strength from the interval (full at a fifth).
constexpr double legatoNoiseFullInterval = 7.0;
constexpr double legatoNoiseMinStrength = 0.18;
constexpr double legatoNoiseSeconds = 0.0035;
constexpr double legatoNoiseSecondsPerStrength = 0.003;
constexpr double legatoNoiseFretted = 0.06;
constexpr double legatoNoiseFretless = 0.027;
constexpr double legatoNoiseBrightness = 0.4;
constexpr double legatoNoiseBrightnessPerString = 0.08;
constexpr float handBackVelocityShare = 0.84f; // a pull-off back to a held note sounds softer

// The hand's scrape during a drag, full from 30 frets per second.
constexpr double dragScrapeSeconds = 0.014;
constexpr double dragScrapeLevel = 0.045;
constexpr double dragScrapeBrightness = 0.35;
constexpr double dragScrapeBrightnessPerString = 0.07;

// A drag's fret step: the fret takes some energy and gives a small push in the direction of
// travel; a click marks it.
constexpr double fretStepImpulse = 0.0035;
constexpr double fretStepLossPerHz = 0.026 / 6000.0;
constexpr double fretStepLossFloor = 0.006;
constexpr double fretStepImpulsePoint = 0.94;
constexpr double fretStepImpulseRolloffHz = 4800.0;
constexpr double fretStepTwinShare = 0.12;
constexpr double fretStepClickSeconds = 0.0025;
constexpr double fretStepClickLevel = 0.04;
constexpr double fretStepClickBrightness = 0.4;
constexpr double fretStepClickBrightnessPerString = 0.06;
constexpr uint32_t fretStepSaltPerFret = 1237u;
constexpr uint32_t fretStepSaltOffset = 97u;

// A fretted slide's scrape at each fret it crosses.
constexpr double slideFretScrapeSeconds = 0.002;
constexpr double slideFretScrapeLevel = 0.022;
constexpr double slideFretScrapeBrightness = 0.4;

constexpr uint32_t legatoStreamSalt = 0xA511E9B3u;
constexpr uint32_t legatoNoiseSalt = 0x78BD642Fu;
constexpr uint32_t fretlessStreamSalt = 0x8D71F2B3u;

// How strongly a ringing string sounds a contact noise, from the voice's energy measure.
double contactStrength(double energy) { return std::min(1.0, std::sqrt(std::max(energy, 0.0))); }

// Writes loss figures only, leaving position and frequency alone, so it can be applied to a
// partial that is already ringing.
void setModeLoss(ModalBank& m, int32_t i, const ModeLoss& loss)
{
    m.radius[i] = loss.radius;
    m.twinRadius[i] = loss.twinRadius;
    m.tensionSensitivity[i] = loss.tensionSensitivity;
}

} // namespace

// Returns the slot of the most recently started voice that may take the note, or -1. It changes
// nothing, so triggerPickContact can ask ahead of time whether a pick will be needed, passing its
// lead as offsetSamples. A legato technique overrides the legato setting and the interval limit,
// but not the free-voices mode.
int32_t StringEngine::findLegatoSource(int32_t note, int32_t channel, int32_t string, int32_t offsetSamples,
                                       bool legatoTechnique) const
{
    if (!legatoTechnique && !settings.legato)
        return -1;
    if (settings.allocationMode == static_cast<int32_t>(StringAllocationMode::FreeVoices))
        return -1;

    // At 48000 Hz this is 384 samples: a voice that started 300 samples ago qualifies when the new
    // note lies 100 samples ahead, since 400 have passed by then.
    const auto settledSamples = static_cast<uint64_t>(static_cast<int32_t>(minSourceSeconds * sampleRate));
    const uint64_t soundingClock = sampleClock + static_cast<uint64_t>(std::max(0, offsetSamples));
    int32_t best = -1;
    for (int32_t i = 0; i < voicePool.activeCount(); ++i)
    {
        const int32_t slot = voicePool.activeSlot(i);
        if (slot >= noteSlotCount)
            break;
        const StringVoice& voice = voicePool.voice(slot);
        // Voices with a source key are left out here; dragGesture moves those by their key.
        if (!voice.active || !voice.held || voice.releasing || voice.sourceKey != 0 || voice.channel != channel
            || voice.note == note)
            continue;
        if (voice.string < 0 || voice.string >= settings.stringCount)
            continue;
        // The new note has to be playable on the string that is already ringing, from its open
        // note up to maxFret above it.
        const int32_t open = openStringNote(settings, voice.string);
        if (open < 0 || note < open || note > open + maxFret)
            continue;
        if (string >= 0 && voice.string != string)
            continue;
        // The limit applies when neither a string nor a legato technique was asked for: 7
        // semitones still connect, 8 do not.
        if (string < 0 && !legatoTechnique && std::abs(voice.note - note) > maxAnyStringInterval)
            continue;
        // The first test guards the unsigned subtraction, which would wrap to a huge age for a
        // voice whose start lies after soundingClock.
        if (soundingClock < voice.startClock || soundingClock - voice.startClock < settledSamples)
            continue;
        if (best < 0 || voice.startSerial > voicePool.voice(best).startSerial)
            best = slot;
    }
    return best;
}

void StringEngine::clearVoiceContacts(StringVoice& voice)
{
    // Slap voices carry contact state of their own on top of the ordinary one, so both are cleared
    // for them.
    if (voice.slapModel)
        voice.slap.clearContactState();
    OrdinaryVoiceModel::clearContacts(voice);
}

// A legato move keeps the string ringing and changes where it is stopped: the partials of the
// new note take over the old ones' places (existing partials glide there, new ones start with
// the finger's small impulse, surplus ones fade out through their couplings), with a fret or
// slide noise whose strength grows with the interval.
void StringEngine::pressKey(int32_t channelIndex, int32_t note, float velocity)
{
    if (channelIndex < 0 || channelIndex >= midiChannelCount || note < 0 || note >= midiNoteCount)
        return;
    // The press has to be on record before a legato move, because legatoTransition reads the
    // note's press stamp and handBackLegato later looks up held notes and their velocity.
    channelNotes.press(channelIndex, note, velocity);
}

// The note joins the voice's legato chain, so its release can hand the voice back.
void StringEngine::legatoMove(int32_t slot, int32_t channelIndex, int32_t note, TechniqueCode technique, float velocity)
{
    if (slot < 0 || slot >= voiceSlotCount || channelIndex < 0 || channelIndex >= midiChannelCount || note < 0
        || note >= midiNoteCount)
        return;
    StringVoice& voice = voicePool.voice(slot);
    const bool slide = technique == TechniqueCode::LegatoSlide;
    // The link is stored under the voice's serial, the same value handBackLegato searches with.
    channelNotes.linkVoice(channelIndex, note, voice.serial);
    // Set before the transition, since kickMode derives the mute damping from the voice's
    // technique.
    voice.technique = technique;
    legatoTransition(voice, note, slide, velocity);
    // Has to follow the transition, which has just written the short hammer or pull glide. At
    // 48000 Hz the slide's 0.075 s is 3600 samples.
    if (slide)
        voice.glideRemaining = voice.couplingRamp = samplesFor(legatoSlideSeconds, sampleRate, legatoSlideMinSamples);
}

// Turns a ringing voice into the new note. The voice's bookkeeping is rewritten as for a fresh
// start while its vibration stays; then a slap voice only refreshes its decays, whereas an
// ordinary voice has its partials retuned and kicked and gets a contact noise. The pitch itself is
// left to later glide steps.
void StringEngine::legatoTransition(StringVoice& voice, int32_t newNote, bool slide, float velocity)
{
    const double sr = sampleRate;
    // A non-finite velocity counts as 0, which also makes the finger's impulse 0.
    const double v = std::clamp(std::isfinite(velocity) ? static_cast<double>(velocity) : 0.0, 0.0, 1.0);
    newNote = std::clamp(newNote, 0, midiNoteCount - 1);
    const int32_t channel = std::clamp(voice.channel, 0, midiChannelCount - 1);

    clearVoiceContacts(voice);

    // Taken before voice.note is overwritten below; its sign separates hammer-on from pull-off and
    // its size sets the noise.
    const int32_t interval = newNote - voice.note;
    const double energy = voice.energy;
    const StringTuning tuning = tuneString(settings, voice.string, voice.modelString, newNote);
    ordinaryModel.setTensionCoefficients(voice, tuning);

    uint32_t stream = voiceRandomStream(newNote, voice.modelString, v, legatoStreamSalt);

    const int32_t open = voice.string >= 0 ? openStringNote(settings, voice.string) : -1;
    voice.note = newNote;
    voice.pitch = newNote;
    voice.fret = newNote - open;
    voice.fretTarget = newNote - open;
    // The age used by findLegatoSource comes from the note's press, not from the moment of this
    // move, while the reset clock makes the voice settle again before another note can take it.
    voice.startSerial = channelNotes.pressStamp(channel, newNote);
    voice.startClock = sampleClock;
    voice.held = true;
    voice.releasing = false;
    voice.legatoCapable = true;
    voice.ordinary.contactSamples = 0;
    voice.dampingGain = 1.0;
    voice.velocity = v;

    // An interval of zero or below takes the pull-off length. At 48000 Hz a hammer-on glides for
    // 96 samples.
    voice.glideRemaining = voice.couplingRamp =
        samplesFor(interval > 0 ? hammerGlideSeconds : pullGlideSeconds, sr, glideUpdateSamples);
    voice.gainRamp = 0;
    voice.fadeRemaining = 0;
    // Zero makes the first glide step run at the next advancePitchMovement call instead of waiting
    // out an old countdown.
    voice.glideCountdown = 0;
    voice.slideActive = slide;
    // The slide starts from where the finger is now, even in the middle of an earlier glide.
    voice.slidePosition = voice.fretPosition;

    // Slap voices get neither impulse nor contact noise here; their pitch follows through
    // slapModel.retune in stepGlide. The early return needs its own update of lastFret.
    if (voice.slapModel)
    {
        slapModel.updateModeDecays(voice);
        lastFret = voice.fret;
        return;
    }

    // A slide adds no impulse. For a hammer-on at velocity 0.5 and energy 0.25 the product is 0.02
    // * 0.467 * 0.503, about 0.0047. The energy floor leaves a nearly silent string a small
    // impulse rather than none.
    const double excitation = (slide ? 0.0 : (interval > 0 ? hammerExcitation : pullExcitation))
                              * std::pow(v, legatoVelocityExponent)
                              * std::min(1.0, std::sqrt(energy + legatoEnergyFloor));
    const double bend = bendFactor(voice);
    ModalBank& m = voice.ordinary.modes;
    const ModeKick kick { legatoImpulsePoint, legatoImpulseRolloffHz, legatoTwinShare, excitation };
    const auto counts = ordinaryModel.retunePartials(voice, tuning, [&](int32_t i, int32_t n, double f, bool added) {
        // Setting gains together with their targets ends any fade a partial was in, so it counts
        // fully in the new note.
        m.gain[i] = m.gainTarget[i] = m.twinGain[i] = m.twinGainTarget[i] = 1.0;
        kickMode(voice, tuning, stream, kick, i, n, f);
        // An added partial has no earlier coupling to ramp from, so it starts at its targets with
        // its rotation set at once. Partials that were already there get their rotation as the
        // glide moves them.
        if (added)
        {
            m.bridgeCoupling[i] = m.bridgeCouplingTarget[i];
            m.neckCoupling[i] = m.neckCouplingTarget[i];
            ordinaryModel.setModeRotation(voice, i, f, bend);
        }
    });
    // A legato move also holds the dropped partials at the pitch they have.
    for (int32_t i = counts.after; i < counts.before; ++i)
        m.targetFrequency[i] = m.frequency[i];

    const bool scrape = settings.fretless || slide;
    // A whole tone gives 2 / 7, about 0.286, and a burst of 209 samples at 48000 Hz. A semitone
    // would give 0.143 and is raised to 0.18.
    const double strength = std::clamp(std::abs(interval) / legatoNoiseFullInterval, legatoNoiseMinStrength, 1.0);
    const auto length = static_cast<int32_t>((legatoNoiseSecondsPerStrength * strength + legatoNoiseSeconds) * sr);
    const uint32_t seed = saltedMix(stream, legatoNoiseSalt);
    const double amplitude = contactStrength(energy) * strength * settings.fretNoise
                             * (settings.fretless ? legatoNoiseFretless : legatoNoiseFretted);
    ContactNoiseBurst* burst = allocateContactNoise(
        scrape ? ContactNoiseType::SlideContact : ContactNoiseType::FretContact, channel, length, seed, false,
        amplitude, legatoNoiseBrightness + legatoNoiseBrightnessPerString * voice.modelString);
    // Null is normal here, for instance with fret noise at zero. The shape uses burst->length
    // because the allocator may have lengthened the request.
    if (burst != nullptr && scrape)
        shapeBurst(*burst, computePluckExcitation(settings, sr, tuning, voice.modelString, stream, strength, false,
                                                  burst->length));

    lastFret = voice.fret;
}

// Looks for another held note in the voice's legato chain when one is released. True means the
// voice now sounds that note; false means it was left untouched.
bool StringEngine::handBackLegato(StringVoice& voice, int32_t releasedNote, int32_t channelIndex)
{
    if (!settings.legato || !voice.legatoCapable || voice.string < 0 || voice.string >= settings.stringCount)
        return false;
    const int32_t c = std::clamp(channelIndex, 0, midiChannelCount - 1);
    const int32_t open =
        voice.string < std::min(settings.stringCount, maxStringSlots) ? openStringNote(settings, voice.string) : -1;
    // The range limits the search to notes this string can reach, with releasedNote handed over
    // separately as the one being let go.
    const int32_t best = channelNotes.latestHeldNoteOf(c, voice.serial, std::max(open, 0),
                                                       std::min(open + maxFret, midiNoteCount - 1), releasedNote);
    if (best < 0)
        return false;
    // The loudness comes from the returned note's own press: one played at 0.5 comes back at 0.42.
    legatoTransition(voice, best, voice.technique == TechniqueCode::LegatoSlide,
                     channelNotes.velocity(c, best) * handBackVelocityShare);
    return true;
}

// The hand sliding along the string during a drag: a scrape as loud as the drag is fast.
void StringEngine::startDragScrape(const StringVoice& voice, double scrape, uint32_t burstSeed,
                                   const StringTuning& tuning, uint32_t shapeSeed)
{
    // A scrape or fret noise of zero gives zero amplitude, so no burst is allocated and nothing
    // more happens.
    ContactNoiseBurst* burst = allocateContactNoise(
        ContactNoiseType::SlideContact, voice.channel, static_cast<int32_t>(dragScrapeSeconds * sampleRate), burstSeed,
        true, settings.fretNoise * dragScrapeLevel * scrape * contactStrength(voice.energy),
        dragScrapeBrightness + dragScrapeBrightnessPerString * voice.modelString);
    if (burst == nullptr)
        return;
    burst->sourceKey = voice.sourceKey;
    shapeBurst(*burst, computePluckExcitation(settings, sampleRate, tuning, voice.modelString, shapeSeed, scrape, false,
                                              burst->length));
}

// A drag follows only the latest gesture on its string.
void StringEngine::dragGesture(uint64_t key, float fret)
{
    // Voices open to ordinary legato have key 0, so a zero key must not be matched against them.
    if (!std::isfinite(fret) || key == 0)
        return;
    for (int32_t i = 0; i < voicePool.activeCount(); ++i)
    {
        StringVoice& voice = voicePool.voice(voicePool.activeSlot(i));
        if (!voice.held || voice.sourceKey != key || voice.string < 0 || voice.string >= maxStringSlots
            || stringGestureKey[voice.string] != key)
            continue;
        const double position = std::clamp(static_cast<double>(fret), 0.0, static_cast<double>(maxFret));
        if (settings.fretless)
            dragFretless(voice, position);
        else
            dragFretted(voice, position);
        return;
    }
}

// Changes no pitch itself: it records the target fret and the pace, and advancePitchMovement then
// walks the voice there one fret at a time. A newer event can redirect the walk before it ends.
void StringEngine::dragFretted(StringVoice& voice, double fretPosition)
{
    if (!std::isfinite(fretPosition))
        return;
    const double x = std::clamp(fretPosition, 0.0, static_cast<double>(maxFret));
    const double moved = std::abs(x - voice.lastDragFret);
    // Leaving without updating lastDragFret lets tiny movements add up until together they pass
    // the threshold.
    if (moved < dragEpsilonFrets)
        return;
    const double sr = sampleRate;
    const double elapsed =
        sampleClock > voice.lastDragClock ? static_cast<double>(sampleClock - voice.lastDragClock) : 0.0;
    // The floor of 1 ms avoids dividing by zero when two events share a clock value; half a fret
    // then counts as 500 frets per second.
    const double speed = moved * sr / std::max(elapsed, 0.001 * sr);
    voice.lastDragClock = sampleClock;
    voice.lastDragFret = x;

    voice.targetFret = roundHalfAway(x);
    // One fret's travel time, clamped: 400 frets per second gives 2.5 ms, about 120 samples at
    // 48000 Hz, while 50 would give 20 ms and is held to 5 ms.
    voice.stepInterval =
        std::max(1, static_cast<int32_t>(std::clamp(1.0 / std::max(speed, 1.0), minStepSeconds, maxStepSeconds) * sr));
    // The first step is due at once rather than after the previous interval.
    if (voice.fret != voice.targetFret)
        voice.stepCountdown = 0;

    const double scrape = std::clamp(speed / fullScrapeFretsPerSecond, 0.0, 1.0);
    const uint32_t seed = xorshift32Step(voice.random);
    startDragScrape(voice, scrape, seed, tuneString(settings, voice.string, voice.modelString, voice.pitch), seed);
}

// Aims the voice at a fractional fret and restarts a short glide toward it. The ringing partials
// keep their motion and get no impulse; only their targets and losses change.
void StringEngine::dragFretless(StringVoice& voice, double fretPosition)
{
    if (!std::isfinite(fretPosition))
        return;
    const double x = std::clamp(fretPosition, 0.0, static_cast<double>(maxFret));
    // Measured against the target, not the position still gliding, so a repeated event for the
    // same spot does not restart the glide.
    if (std::abs(x - voice.fretTarget) < dragEpsilonFrets)
        return;
    const double sr = sampleRate;
    clearVoiceContacts(voice);

    const double elapsed =
        sampleClock > voice.lastDragClock ? static_cast<double>(sampleClock - voice.lastDragClock) : 0.0;
    voice.lastDragClock = sampleClock;
    // Saved before the target is replaced, because the drag speed further down needs the distance
    // between the two.
    const double previousTarget = voice.fretTarget;
    const int32_t open = voice.string >= 0 ? openStringNote(settings, voice.string) : -1;
    voice.pitch = (open >= 0 ? open : -1.0) + x;
    voice.fretTarget = x;
    voice.glideRemaining = samplesFor(fretlessGlideSeconds, sr, glideUpdateSamples);
    voice.glideCountdown = 0;
    voice.couplingRamp = samplesFor(dragCouplingSeconds, sr, 1);
    voice.ordinary.contactSamples = 0;
    const StringTuning tuning = tuneString(settings, voice.string, voice.modelString, voice.pitch);
    ordinaryModel.setTensionCoefficients(voice, tuning);

    // A slap voice leaves before the partials and the scrape; stepGlide retunes it as fretPosition
    // moves.
    if (voice.slapModel)
    {
        slapModel.updateModeDecays(voice);
        lastFret = x;
        return;
    }

    uint32_t stream = saltedMix(voice.random, fretlessStreamSalt);
    ModalBank& m = voice.ordinary.modes;
    ordinaryModel.retunePartials(voice, tuning, [&](int32_t i, int32_t n, double f, bool added) {
        m.harmonicRatio[i] = f / tuning.fundamental;
        setModeLoss(m, i, computeModeLoss(settings, sr, tuning, voice.modelString, stream, n, f));
        if (added)
            ordinaryModel.setModeRotation(voice, i, f, 1.0);
    });

    // Same 1 ms floor as in dragFretted. Moving 0.3 frets in 20 ms is 15 frets per second, a
    // scrape of 0.5.
    const double speed = std::abs(x - previousTarget) * sr / std::max(elapsed, 0.001 * sr);
    const double scrape = std::clamp(speed / fullScrapeFretsPerSecond, 0.0, 1.0);
    startDragScrape(voice, scrape, xorshift32Step(voice.random), tuning, stream);
    lastFret = x;
}

// The countdowns are tested before they are lowered, so zero acts on this very call. Drag steps
// come first: stepDragFret zeroes glideRemaining, so an old glide cannot also move the pitch in
// the same call.
void StringEngine::advancePitchMovement(StringVoice& voice)
{
    if (dragStepPending(voice))
    {
        if (voice.stepCountdown-- < 1)
            stepDragFret(voice);
    }
    if (voice.glideRemaining > 0)
    {
        if (voice.glideCountdown-- < 1)
            stepGlide(voice);
    }
}

// One fret of a drag on a fretted neck: the finger lands on the next fret, so every partial
// jumps to its new frequency, loses a little of its energy to the fret, and gets a small
// impulse in the direction of travel; a fret click marks the step.
void StringEngine::stepDragFret(StringVoice& voice)
{
    const double sr = sampleRate;
    clearVoiceContacts(voice);

    // Expects a pending step: with fret already at the target this would count as downward and
    // leave it by one.
    const bool upward = voice.targetFret > voice.fret;
    voice.fret += upward ? 1 : -1;
    const int32_t open = voice.string >= 0 ? openStringNote(settings, voice.string) : -1;
    voice.note = std::clamp((open >= 0 ? open : -1) + voice.fret, 0, midiNoteCount - 1);
    voice.pitch = (open >= 0 ? open : -1.0) + voice.fret;
    voice.fretTarget = voice.fretPosition = voice.fret;
    voice.ordinary.contactSamples = 0;
    // Cancels a leftover glide, which would otherwise go on pulling the partials away from the
    // fret just reached.
    voice.glideRemaining = 0;
    voice.couplingRamp = samplesFor(fretStepCouplingSeconds, sr, 1);
    const StringTuning tuning = tuneString(settings, voice.string, voice.modelString, voice.pitch);
    ordinaryModel.setTensionCoefficients(voice, tuning);

    if (voice.slapModel)
    {
        slapModel.retune(voice, voice.fret, true);
    }
    else
    {
        const double energy = contactStrength(voice.energy);
        uint32_t stream =
            saltedMix(voice.random, static_cast<uint32_t>(voice.fret) * fretStepSaltPerFret + fretStepSaltOffset);
        // The sign follows the direction: at full energy and velocity 0.5 the impulse is 0.00175
        // going up and -0.00175 going down.
        const double excitation = (upward ? fretStepImpulse : -fretStepImpulse) * energy * voice.velocity;
        const ModeKick kick { fretStepImpulsePoint, fretStepImpulseRolloffHz, fretStepTwinShare, excitation };
        ModalBank& m = voice.ordinary.modes;
        ordinaryModel.retunePartials(voice, tuning, [&](int32_t i, int32_t n, double f, bool) {
            m.frequency[i] = f; // a fret step jumps the pitch at once
            m.harmonicRatio[i] = f / tuning.fundamental;
            // High partials lose more: at 6000 Hz the exponent is -0.032, a factor of about 0.969,
            // while very low ones keep about 0.994. The loss comes before the kick, so it does not
            // weaken the new impulse.
            const double loss = std::exp(-fretStepLossPerHz * f - fretStepLossFloor);
            m.x[i] *= loss;
            m.y[i] *= loss;
            m.twinX[i] *= loss;
            m.twinY[i] *= loss;
            kickMode(voice, tuning, stream, kick, i, n, f);
            ordinaryModel.setModeRotation(voice, i, f, 1.0);
        });

        const uint32_t seed = xorshift32Step(voice.random);
        allocateContactNoise(ContactNoiseType::FretContact, voice.channel,
                             static_cast<int32_t>(fretStepClickSeconds * sr), seed, true,
                             energy * settings.fretNoise * fretStepClickLevel,
                             fretStepClickBrightness + fretStepClickBrightnessPerString * voice.modelString);
    }

    lastFret = voice.fret;
    // Reads the interval afresh, so a speed change from a newer drag event takes hold at the next
    // step.
    voice.stepCountdown = voice.stepInterval;
}

// Adds the finger's impulse to one partial, then refreshes its loss and mute damping. The refresh
// happens at zero excitation too, and legato slides depend on that. n counts from 1, as it is
// divided by its root.
void StringEngine::kickMode(StringVoice& voice, const StringTuning& tuning, uint32_t& stream, const ModeKick& kick,
                            int32_t i, int32_t n, double f)
{
    ModalBank& m = voice.ordinary.modes;
    // For the first partial at 110 Hz, a legato kick with excitation 0.02 gives 0.426 * 0.985 *
    // 0.02, about 0.0084.
    const double k = std::sin(kick.point * n * pi) * std::exp(-f / kick.rolloffHz) / std::sqrt(static_cast<double>(n))
                     * kick.excitation;
    m.y[i] += k;
    m.twinY[i] += kick.twinShare * k;
    setModeLoss(m, i, computeModeLoss(settings, sampleRate, tuning, voice.modelString, stream, n, f));
    m.muteDamping[i] = ordinaryModel.muteDampingFor(voice.technique, n);
}

// Retunes the existing partials to a whole fret at once, without changing their number or kicking
// them, and adds a short scrape. stepGlide calls it when the rounded hand position reaches another
// fret.
void StringEngine::slideToFret(StringVoice& voice, double fret)
{
    voice.fretPosition = fret;
    const StringTuning tuning = computeStringGauge(settings, voice.string, fret);
    ordinaryModel.setTensionCoefficients(voice, tuning);
    const double bend = bendFactor(voice);
    // 1200 cents double the frequency, so 6 cents give a factor of about 1.0035.
    const double detune = std::exp2(voice.detuneCents / 1200.0);
    const double b = tuning.inharmonicity;
    ModalBank& m = voice.ordinary.modes;
    const int32_t count = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t n = i + 1;
        const double f = OrdinaryVoiceModel::partialFrequency(tuning, n, detune);
        m.frequency[i] = f;
        ordinaryModel.setModeCouplingTargets(voice, i, f, tuning);
        // Stiffness makes upper partials respond less to tension: with b at 0.0001, the tenth gets
        // 1 / 1.01, about 0.99.
        m.tensionSensitivity[i] = 1.0 / (b * n * n + 1.0);
        ordinaryModel.setModeRotation(voice, i, f, bend);
    }

    const uint32_t seed = xorshift32Step(voice.random);
    allocateContactNoise(
        ContactNoiseType::SlideContact, voice.channel, static_cast<int32_t>(slideFretScrapeSeconds * sampleRate), seed,
        SourceKey::soundsFromFretboard(voice.sourceKey),
        settings.fretNoise * slideFretScrapeLevel * contactStrength(voice.energy), slideFretScrapeBrightness);
}

// One glide update, every 8 samples: partials move linearly toward their targets, except that a
// slide on a fretted neck moves its hand position and lets the pitch jump fret by fret.
void StringEngine::stepGlide(StringVoice& voice)
{
    const int32_t step = std::min(voice.glideRemaining, glideUpdateSamples);
    // Dividing by what remains makes the movement linear and exact at the end: with 20 samples
    // left the shares are 8/20, 8/12 and 4/4. glideRemaining must be above zero, which
    // advancePitchMovement checks.
    const double share = static_cast<double>(step) / voice.glideRemaining;
    const bool frettedSlide = voice.slideActive && !settings.fretless && voice.string >= 0;

    if (!frettedSlide)
    {
        const double bend = bendFactor(voice);
        ModalBank& m = voice.ordinary.modes;
        const int32_t count = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
        for (int32_t i = 0; i < count; ++i)
        {
            m.frequency[i] += (m.targetFrequency[i] - m.frequency[i]) * share;
            ordinaryModel.setModeRotation(voice, i, m.frequency[i], bend);
        }
        voice.fretPosition += (voice.fretTarget - voice.fretPosition) * share;
    }
    else
    {
        // slidePosition moves smoothly while fretPosition keeps the last fret sounded. From fret
        // 3, a position of 3.6 rounds to 4 and jumps once; 4.2 still rounds to 4 and causes
        // neither a retune nor another scrape.
        voice.slidePosition += (voice.fretTarget - voice.slidePosition) * share;
        const double fret = std::round(voice.slidePosition);
        if (fret != voice.fretPosition)
            slideToFret(voice, fret);
    }

    // A free voice has no fret to follow (its positions stay at -1).
    if (voice.sourceKey != 0 && voice.string >= 0)
    {
        const int32_t open = voice.string >= 0 ? openStringNote(settings, voice.string) : -1;
        // Voices with key 0 skip this and keep the note legatoTransition gave them, even while the
        // pitch is still on its way.
        voice.fret = roundHalfAway(voice.fretPosition);
        voice.note = std::clamp(voice.fret + open, 0, midiNoteCount - 1);
    }
    if (voice.slapModel)
        slapModel.retune(voice, voice.fretPosition, false);

    voice.glideRemaining -= step;
    // One less than the step, because the call that acts also counts: 7 waiting calls and then the
    // next update make 8.
    voice.glideCountdown = step - 1;
    if (voice.glideRemaining <= 0)
    {
        voice.glideRemaining = 0;
        // Cleared at the end so that a later glide moves the partials smoothly unless it is
        // started as a slide again.
        voice.slideActive = false;
    }
}
