/*
 * Assigns a freshly default-constructed value, so no field keeps an earlier setting.
 */
#include "engine/VoiceConfiguration.h"

void initVoiceConfiguration(VoiceConfiguration& configuration) { configuration = VoiceConfiguration {}; }
