// SPDX-License-Identifier: GPL-3.0-or-later
// An ALSA PCM plugin that behaves like a converter with a fixed set of
// formats, rates and one channel count, and writes every frame it receives to
// a file. alsa-lib loads it like any plugin, so the driver negotiates with it
// exactly as with a card.
//
//   pcm_type.queldacard { lib "<this module>" }
//   pcm.x { type queldacard formats "S24_3LE DSD_U16_LE" rates "44100 88200" channels 2 file "<path>" }
//
// `busy 1` makes every open fail as a card in use by another program does.

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FakeCard {
  snd_pcm_ioplug_t io{};
  int pollFd = -1;
  std::FILE* out = nullptr;
};

int noop(snd_pcm_ioplug_t*) { return 0; }

// Everything written is played at once; positions run up to the boundary so
// a full ring is not mistaken for an empty one.
snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io) { return static_cast<snd_pcm_sframes_t>(io->appl_ptr); }

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                           snd_pcm_uframes_t size) {
  auto* card = static_cast<FakeCard*>(io->private_data);
  const auto* frames = static_cast<const char*>(areas[0].addr) + (areas[0].first + areas[0].step * offset) / 8;
  if (card->out != nullptr)
    std::fwrite(frames, 1,
                static_cast<std::size_t>(snd_pcm_frames_to_bytes(io->pcm, static_cast<snd_pcm_sframes_t>(size))),
                card->out);
  return static_cast<snd_pcm_sframes_t>(size);
}

int closeCard(snd_pcm_ioplug_t* io) {
  auto* card = static_cast<FakeCard*>(io->private_data);
  if (card->out != nullptr) std::fclose(card->out);
  if (card->pollFd >= 0) ::close(card->pollFd);
  delete card;
  return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
  snd_pcm_ioplug_callback_t c{};
  c.start = noop;
  c.stop = noop;
  c.pointer = pointer;
  c.transfer = transfer;
  c.close = closeCard;
  return c;
}();

std::vector<std::string> words(const char* text) {
  std::istringstream in(text != nullptr ? text : "");
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(queldacard) {
  (void)root;
  const char* formats = nullptr;
  const char* rates = nullptr;
  const char* file = nullptr;
  long channels = 2;
  long busy = 0;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(n, &id) < 0) continue;
    const std::string key = id;
    if (key == "comment" || key == "type" || key == "hint") continue;
    if (key == "formats")
      snd_config_get_string(n, &formats);
    else if (key == "rates")
      snd_config_get_string(n, &rates);
    else if (key == "file")
      snd_config_get_string(n, &file);
    else if (key == "channels")
      snd_config_get_integer(n, &channels);
    else if (key == "busy")
      snd_config_get_integer(n, &busy);
    else
      return -EINVAL;
  }

  if (busy != 0) return -EBUSY;
  auto* card = new FakeCard;
  card->pollFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (file != nullptr) card->out = std::fopen(file, "wb");
  card->io.version = SND_PCM_IOPLUG_VERSION;
  card->io.name = "Quelda test card";
  card->io.callback = &kCallbacks;
  card->io.poll_fd = card->pollFd;
  card->io.poll_events = POLLOUT;
  card->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
  card->io.private_data = card;
  int err = snd_pcm_ioplug_create(&card->io, name, stream, mode);
  if (err < 0) {
    closeCard(&card->io);
    return err;
  }

  std::vector<unsigned> formatList;
  for (const auto& f : words(formats)) formatList.push_back(static_cast<unsigned>(snd_pcm_format_value(f.c_str())));
  std::vector<unsigned> rateList;
  for (const auto& r : words(rates)) rateList.push_back(static_cast<unsigned>(std::stoul(r)));
  const unsigned access = SND_PCM_ACCESS_RW_INTERLEAVED;
  const auto ch = static_cast<unsigned>(channels);
  if ((err = snd_pcm_ioplug_set_param_list(&card->io, SND_PCM_IOPLUG_HW_ACCESS, 1, &access)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(&card->io, SND_PCM_IOPLUG_HW_FORMAT,
                                           static_cast<unsigned>(formatList.size()), formatList.data())) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_CHANNELS, ch, ch)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(&card->io, SND_PCM_IOPLUG_HW_RATE, static_cast<unsigned>(rateList.size()),
                                           rateList.data())) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 8, 1 << 20)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 16, 1 << 24)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(&card->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
    snd_pcm_ioplug_delete(&card->io);
    return err;
  }
  *pcmp = card->io.pcm;
  return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(queldacard)
}
