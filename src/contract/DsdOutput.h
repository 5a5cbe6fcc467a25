#pragma once

// How DSD leaves the player: DoP in PCM words, the device's native DSD mode,
// or converted to PCM.
enum class DsdOutput { Dop = 0, Native = 1, Pcm = 2 };
