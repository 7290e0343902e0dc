// MidiRouter: the strum keys and the chord capture the router hands to the scheduler.
#include "processor/MidiRouter.h"

// The strum model itself lives with the scheduler's strum tables; the router hands it each
// message's channel, note and arrival sample.

bool MidiRouter::strumKey(const Message& message, float velocity)
{
    return scheduler.strum(message.channelIndex, message.channel, message.note, velocity, message.arrival, leadSamples);
}

// A captured note makes no sound: only the chord the next strum plays changes.
bool MidiRouter::captureChordNote(const Message& message, float /*velocity*/, int32_t manual)
{
    scheduler.captureChordNote(message.channelIndex, message.note, manual);
    return true;
}

bool MidiRouter::releaseChordNote(const Message& message)
{
    return scheduler.releaseChordNote(message.channelIndex, message.channel, message.note, message.arrival);
}

bool MidiRouter::releaseChannelChord(const Message& message)
{
    return scheduler.releaseStrumChord(message.channelIndex, message.arrival, message.channel);
}
