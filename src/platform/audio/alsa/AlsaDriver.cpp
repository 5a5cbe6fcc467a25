// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/alsa/AlsaDriver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/audio/alsa/AlsaDriverFactory.h"
#include "platform/audio/alsa/SoundCards.h"
#include "platform/config/IniSettings.h"
#include "platform/debug/DebugOutput.h"
#include "platform/thread/RealtimePriority.h"

namespace asio {

// The options are read here, but a refused setting is only reported by init(), which returns
// ASE_InvalidParameter with the text.
std::unique_ptr<AsioDriver> createAlsaDriver(const platform::IniSection& config) {
  return std::make_unique<alsa::AlsaDriver>(alsa::AlsaDriverOptions::from(config));
}

}  // namespace asio

namespace asio::alsa {

namespace {

// The driver whose writer runs on this thread. Set by the thread itself, so a
// stop() from inside the first buffer switch is recognised even before
// start() has finished storing the std::thread.
thread_local const void* writerOf = nullptr;

// More outputs than any converter has; the null PCM reports about a billion.
constexpr unsigned kMaxOutputs = 32;

// A value outside the listed cases yields SND_PCM_FORMAT_UNKNOWN, which no card offers.
snd_pcm_format_t alsaFormat(PcmLayout layout) {
  switch (layout) {
    case PcmLayout::S32: return SND_PCM_FORMAT_S32_LE;
    case PcmLayout::S24_3: return SND_PCM_FORMAT_S24_3LE;
    case PcmLayout::S24: return SND_PCM_FORMAT_S24_LE;
    case PcmLayout::S16: return SND_PCM_FORMAT_S16_LE;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

snd_pcm_format_t alsaFormat(DsdLayout layout) {
  switch (layout) {
    case DsdLayout::U32_BE: return SND_PCM_FORMAT_DSD_U32_BE;
    case DsdLayout::U32_LE: return SND_PCM_FORMAT_DSD_U32_LE;
    case DsdLayout::U16_BE: return SND_PCM_FORMAT_DSD_U16_BE;
    case DsdLayout::U16_LE: return SND_PCM_FORMAT_DSD_U16_LE;
    case DsdLayout::U8: return SND_PCM_FORMAT_DSD_U8;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

// DSD bits that one ALSA sample of this layout carries per channel: group bytes times 8, so a
// 4-byte group carries 32.
unsigned bitsPerSample(DsdLayout layout) { return static_cast<unsigned>(groupBytes(layout) * 8); }

// A rate the host may ask for: a whole number of hertz that fits ALSA's type.
std::optional<unsigned> wholeRate(double rate) {
  // `!(rate >= 1.0)` also rejects NaN, because comparisons with NaN are false. 44100.5 fails the
  // floor test, and 0 or negatives fail the first test.
  if (!(rate >= 1.0) || rate > static_cast<double>(UINT_MAX) || std::floor(rate) != rate) return std::nullopt;
  return static_cast<unsigned>(rate);
}

// `size` must be at least 1. Longer text is cut to size - 1 bytes, and the result is always
// terminated.
void copyText(char* out, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Values above LONG_MAX become LONG_MAX instead of wrapping negative.
long clampLong(unsigned long value) {
  return value > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(value);
}

}  // namespace

// Each setting is read within the bounds given here. The reader's error text goes to o.error,
// which init() reports instead of opening the card.
AlsaDriverOptions AlsaDriverOptions::from(const platform::IniSection& section) {
  AlsaDriverOptions o;
  o.name = section.name();
  o.usbProduct = section.value("usbProduct");
  o.card = section.value("card");
  o.pcm = section.value("pcm");
  platform::IniSettings read(section);
  read.integer("periodFrames", o.periodFrames, 8, 1 << 20);
  read.integer("dsdPeriodFrames", o.dsdPeriodFrames, 32, 1 << 24);
  read.integer("periods", o.periods, 2, 64);
  o.error = std::move(read.error);
  o.mixer = section.value("mixer");
  o.volumeControl = section.value("volumeControl");
  return o;
}

AlsaDriver::AlsaDriver(AlsaDriverOptions options) : options_(std::move(options)) {}

// Stops and joins the writer under the lock before releasing the hardware setup. hw_free is
// skipped when the handle was lost, since an unplugged card cannot take it.
AlsaDriver::~AlsaDriver() {
  {
    auto lock = control();
    stop();
    joinWriter();
    if (buffersCreated_ && pcm_ && !lost_) snd_pcm_hw_free(pcm_.get());
    pcm_.reset();
  }
  // The card is closed before the name goes back, so whoever takes it next
  // can open it at once.
  reservation_.reset();
}

// On the writer thread the lock is deferred, not taken. The writer runs the host's buffer switch,
// which may call back into the driver while another thread holds controlLock_ and joins the
// writer; blocking there would deadlock.
std::unique_lock<std::recursive_mutex> AlsaDriver::control() const {
  if (onWriterThread()) return std::unique_lock<std::recursive_mutex>(controlLock_, std::defer_lock);
  return std::unique_lock<std::recursive_mutex>(controlLock_);
}

// The NO_AUTO flags keep ALSA from converting rate, channels or format, so only the hardware's own
// configurations are offered.
int AlsaDriver::openDevice(const std::string& device, snd_pcm_t** raw) const {
  // Non-blocking open: a busy hw device would otherwise make us wait for it.
  const int mode = SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;
  int err = 0;
  // A device beginning with '{' is the body of a PCM definition. It is parsed with
  // options_.alsaConfig into a private config tree, opened as "quelda", and the tree is deleted
  // whether or not the open succeeded.
  if (device.front() == '{') {
    // A definition of our own, kept out of the global configuration.
    const std::string text = options_.alsaConfig + "\npcm.quelda " + device;
    snd_config_t* top = nullptr;
    err = snd_config_top(&top);
    if (err >= 0) {
      snd_input_t* in = nullptr;
      err = snd_input_buffer_open(&in, text.data(), static_cast<ssize_t>(text.size()));
      if (err >= 0) {
        err = snd_config_load(top, in);
        snd_input_close(in);
      }
      if (err >= 0) err = snd_pcm_open_lconf(raw, "quelda", SND_PCM_STREAM_PLAYBACK, mode, top);
      snd_config_delete(top);
    }
  } else {
    err = snd_pcm_open(raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, mode);
  }
  return err;
}

// Order: resolve the device and card number, reserve the card, open it, then check that it has a
// playback configuration. On each failure after the reservation, the reservation moves into
// `dropped` so the caller destroys it after its lock is released.
ASIOError AlsaDriver::openPcm(std::string& why, std::unique_ptr<DeviceReservation>& dropped) {
  std::string device = options_.pcm;
  std::optional<int> card;  // its number: for the reservation and the busy lookup
  // usbProduct takes precedence over card, and the device defaults to DEV=0 of the card found.
  if (!options_.usbProduct.empty()) {
    const auto id = findCardByUsbProduct(options_.sysfsRoot, options_.usbProduct);
    if (!id) {
      why = "no card with USB product \"" + options_.usbProduct + "\"";
      return ASE_NotPresent;
    }
    card = cardIndex(options_.sysfsRoot, *id);
    if (device.empty()) device = "hw:CARD=" + *id + ",DEV=0";
  } else if (!options_.card.empty()) {
    card = cardIndex(options_.sysfsRoot, options_.card);
    // A number beside a pcm only names the card to reserve; the pcm is what opens.
    const bool numberOnly = card && std::to_string(*card) == options_.card;
    if ((device.empty() || !numberOnly) && !cardPresent(options_.sysfsRoot, options_.card)) {
      why = "no card \"" + options_.card + "\"";
      return ASE_NotPresent;
    }
    if (device.empty()) device = "hw:CARD=" + options_.card + ",DEV=0";
  }
  if (device.empty()) {
    why = "no card configured";
    return ASE_NotPresent;
  }

  // A reservation is sought only when a card number is known. NoBus carries on without one, and
  // Refused fails init.
  if (card) {
    char* cardName = nullptr;
    std::string deviceName = options_.name;
    // The card's own name is preferred for the reservation; the entry name is used when ALSA gives
    // none.
    if (snd_card_get_name(*card, &cardName) >= 0 && cardName != nullptr) deviceName = cardName;
    std::free(cardName);
    DeviceReservation::Handlers handlers;
    handlers.release = [this] { releaseCard(); };
    handlers.taken = [this](const std::string& taker) { reportTaken(taker); };
    auto reservation = std::make_unique<DeviceReservation>(*card, deviceName, std::move(handlers));
    switch (reservation->acquire(why)) {
      case DeviceReservation::Outcome::NoBus: break;
      case DeviceReservation::Outcome::Refused: return ASE_HWMalfunction;
      case DeviceReservation::Outcome::Acquired: reservation_ = std::move(reservation); break;
    }
  }

  // A holder that agreed to let go may still be closing the card.
  const auto patience = reservation_ && reservation_->askedHolder() ? std::chrono::seconds(2) : std::chrono::seconds(0);
  const auto until = std::chrono::steady_clock::now() + patience;
  snd_pcm_t* raw = nullptr;
  int err = 0;
  // Tries again every 50 ms while the card is busy, for up to 2 s if a holder was asked to let go.
  // With no patience `until` is already past, so a busy card is tried once.
  while ((err = openDevice(device, &raw)) == -EBUSY && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (err < 0) {
    why = device + ": " + snd_strerror(err);
    // For a busy card, names the process holding its device 0 when one can be found.
    if (err == -EBUSY && card) {
      if (const auto pid = pcmOwnerPid(options_.procRoot, *card, 0))
        why += ", held by " + describeProcess(options_.procRoot, *pid);
    }
    dropped = std::move(reservation_);
    // Busy maps to ASE_HWMalfunction and any other open failure to ASE_NotPresent.
    return err == -EBUSY ? ASE_HWMalfunction : ASE_NotPresent;
  }
  pcm_.reset(raw);
  // Opened non-blocking to avoid waiting on a busy card; switched back to blocking so writes in
  // the writer wait for room in the ring.
  snd_pcm_nonblock(raw, 0);

  HwParams any = anyParams();
  unsigned maxChannels = 0;
  if (!any || snd_pcm_hw_params_get_channels_max(any.get(), &maxChannels) < 0 || maxChannels == 0) {
    why = device + ": no usable playback configuration";
    pcm_.reset();
    dropped = std::move(reservation_);
    return ASE_HWMalfunction;
  }
  // Capped at 32 because some PCMs report absurd maxima.
  maxChannels_ = std::min(maxChannels, kMaxOutputs);
  return ASE_OK;
}

// `info` is filled before anything can fail, so a failing init still names the driver and carries
// an error message.
ASIOError AlsaDriver::init(DriverInfo* info) {
  std::unique_ptr<DeviceReservation> dropped;  // destroyed after the lock is released
  auto lock = control();
  if (info != nullptr) {
    info->asioVersion = 2;
    info->driverVersion = 1;
    copyText(info->name, sizeof info->name, options_.name.empty() ? "ALSA" : options_.name);
    info->errorMessage[0] = '\0';
  }
  if (lost_ || taken_) {
    // The card went away or to another program; start over from the lookup.
    stop();
    joinWriter();
    buffersCreated_ = false;
    pcm_.reset();
    lost_ = false;
    taken_ = false;
    dropped = std::move(reservation_);
  }
  if (!options_.error.empty()) {
    // As the virtual device: a refused setting is fixed in the file, not guessed at.
    if (info != nullptr) copyText(info->errorMessage, sizeof info->errorMessage, options_.error);
    return ASE_InvalidParameter;
  }
  // Once open, init returns OK at once, so a repeated call does not reopen the card.
  if (pcm_) return ASE_OK;
  std::string why;
  const ASIOError result = openPcm(why, dropped);
  if (result != ASE_OK && info != nullptr) copyText(info->errorMessage, sizeof info->errorMessage, why);
  return result;
}

// The whole configuration space with resampling off and interleaved read/write access; null on any
// failure. Each caller narrows its own copy.
AlsaDriver::HwParams AlsaDriver::anyParams() const {
  snd_pcm_hw_params_t* raw = nullptr;
  if (!pcm_ || snd_pcm_hw_params_malloc(&raw) < 0) return nullptr;
  HwParams params(raw);
  if (snd_pcm_hw_params_any(pcm_.get(), raw) < 0) return nullptr;
  snd_pcm_hw_params_set_rate_resample(pcm_.get(), raw, 0);
  if (snd_pcm_hw_params_set_access(pcm_.get(), raw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return nullptr;
  return params;
}

// Rate 0 tests only the format.
bool AlsaDriver::offers(snd_pcm_format_t format, unsigned rate) const {
  HwParams params = anyParams();
  if (!params || snd_pcm_hw_params_set_format(pcm_.get(), params.get(), format) < 0) return false;
  return rate == 0 || snd_pcm_hw_params_test_rate(pcm_.get(), params.get(), rate, 0) == 0;
}

std::optional<PcmLayout> AlsaDriver::pcmLayoutFor(unsigned rate) const {
  // The widest format that runs at this rate: some cards drop to fewer bits
  // at their highest rates.
  return choosePcm([&](PcmLayout l) { return offers(alsaFormat(l), rate); });
}

// In DSD mode the host rate is the bit rate, and ALSA runs at that bit rate divided by the bits
// per sample. For example, 2822400 with a 32-bit layout gives 88200. A layout whose bits do not
// divide the bit rate is skipped.
std::optional<DsdLayout> AlsaDriver::dsdLayoutFor(double rate) const {
  const auto bitRate = wholeRate(rate);
  return chooseDsd([&](DsdLayout l) {
    if (rate == 0) return offers(alsaFormat(l), 0);
    return bitRate && *bitRate % bitsPerSample(l) == 0 && offers(alsaFormat(l), *bitRate / bitsPerSample(l));
  });
}

// Falls back to 8 when no DSD layout fits the current rate, for example before a rate is set.
unsigned AlsaDriver::samplesPerAlsaFrame() const {
  if (!dsdMode_) return 1;
  const auto layout = dsdLayoutFor(rate_);
  return layout ? bitsPerSample(*layout) : 8;
}

ASIOError AlsaDriver::getChannels(long* numInputs, long* numOutputs) {
  auto lock = control();
  if (!pcm_) return ASE_NotPresent;
  if (numInputs != nullptr) *numInputs = 0;
  if (numOutputs != nullptr) *numOutputs = static_cast<long>(maxChannels_);
  return ASE_OK;
}

ASIOError AlsaDriver::canSampleRate(double rate) {
  auto lock = control();
  if (!pcm_) return ASE_NotPresent;
  if (dsdMode_) return wholeRate(rate) && dsdLayoutFor(rate) ? ASE_OK : ASE_NoClock;
  const auto whole = wholeRate(rate);
  return whole && pcmLayoutFor(*whole) ? ASE_OK : ASE_NoClock;
}

ASIOError AlsaDriver::getSampleRate(double* rate) {
  auto lock = control();
  if (!pcm_) return ASE_NotPresent;
  if (rate == nullptr) return ASE_InvalidParameter;
  if (rate_ == 0) return ASE_NoClock;
  *rate = rate_;
  return ASE_OK;
}

ASIOError AlsaDriver::setSampleRate(double rate) {
  auto lock = control();
  const ASIOError can = canSampleRate(rate);
  if (can != ASE_OK) return can;
  // Changing the rate after createBuffers is refused; setting the same rate again succeeds.
  if (buffersCreated_ && rate != rate_) return ASE_InvalidMode;
  rate_ = rate;
  return ASE_OK;
}

// Narrows a fresh parameter set to the chosen format and rate when a rate is known, then reports
// sizes in host samples, which are ALSA frames times the ratio.
ASIOError AlsaDriver::getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) {
  auto lock = control();
  if (!pcm_) return ASE_NotPresent;
  HwParams params = anyParams();
  if (!params) return ASE_HWMalfunction;
  snd_pcm_t* pcm = pcm_.get();
  if (dsdMode_) {
    if (const auto layout = dsdLayoutFor(rate_)) {
      snd_pcm_hw_params_set_format(pcm, params.get(), alsaFormat(*layout));
      if (rate_ != 0)
        snd_pcm_hw_params_set_rate(pcm, params.get(), static_cast<unsigned>(rate_) / bitsPerSample(*layout), 0);
    }
  } else if (const auto layout = pcmLayoutFor(rate_ != 0 ? static_cast<unsigned>(rate_) : 0)) {
    snd_pcm_hw_params_set_format(pcm, params.get(), alsaFormat(*layout));
    if (rate_ != 0) snd_pcm_hw_params_set_rate(pcm, params.get(), static_cast<unsigned>(rate_), 0);
  }
  const unsigned ratio = samplesPerAlsaFrame();
  snd_pcm_uframes_t lo = 0, hi = 0;
  int dir = 0;
  snd_pcm_hw_params_get_period_size_min(params.get(), &lo, &dir);
  snd_pcm_hw_params_get_period_size_max(params.get(), &hi, &dir);
  const long wanted = dsdMode_ ? options_.dsdPeriodFrames : options_.periodFrames;
  // dsdPeriodFrames 4096 at ratio 32 asks ALSA for 128 frames; the result is never below 1.
  snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(1, static_cast<snd_pcm_uframes_t>(wanted) / ratio);
  dir = 0;
  if (snd_pcm_hw_params_set_period_size_near(pcm, params.get(), &period, &dir) < 0) return ASE_HWMalfunction;
  // Capping ALSA frames at LONG_MAX / ratio keeps the product below LONG_MAX before clampLong.
  const unsigned long maxAlsa = static_cast<unsigned long>(LONG_MAX) / ratio;
  if (minSize != nullptr)
    *minSize = clampLong(std::min<unsigned long>(std::max<unsigned long>(lo, 1), maxAlsa) * ratio);
  if (maxSize != nullptr) *maxSize = clampLong(std::min<unsigned long>(hi, maxAlsa) * ratio);
  if (preferredSize != nullptr) *preferredSize = clampLong(std::min<unsigned long>(period, maxAlsa) * ratio);
  // Granularity equals the ratio, so every size the host picks is a whole number of ALSA frames.
  if (granularity != nullptr) *granularity = static_cast<long>(ratio);
  return ASE_OK;
}

ASIOError AlsaDriver::createBuffers(BufferInfo* infos, long numChannels, long bufferSize, const Callbacks* callbacks) {
  auto lock = control();
  if (!pcm_ || lost_) return ASE_NotPresent;
  if (buffersCreated_ || rate_ == 0) return ASE_InvalidMode;
  if (infos == nullptr || callbacks == nullptr || numChannels < 1 || numChannels > static_cast<long>(maxChannels_) ||
      bufferSize < 1)
    return ASE_InvalidParameter;
  // The highest channel asked for sets the card channel count. Channels up to it that were not
  // asked for are fed from the silent block.
  long highest = -1;
  for (long i = 0; i < numChannels; ++i) {
    if (infos[i].isInput || infos[i].channelNum < 0 || infos[i].channelNum >= static_cast<long>(maxChannels_))
      return ASE_InvalidParameter;
    highest = std::max(highest, infos[i].channelNum);
  }

  // Apply the whole format: exact rate, exact period, the card's smallest
  // channel count that covers every output asked for.
  HwParams params = anyParams();
  if (!params) return ASE_HWMalfunction;
  snd_pcm_t* pcm = pcm_.get();
  unsigned ratio = 1;
  std::size_t hostBytesPerChannel = 0;
  if (dsdMode_) {
    const auto layout = dsdLayoutFor(rate_);
    if (!layout) return ASE_NoClock;
    dsdLayout_ = *layout;
    format_ = alsaFormat(*layout);
    ratio = bitsPerSample(*layout);
    // A DSD buffer size counts one-bit samples, so it must be a whole number of ALSA frames and is
    // stored at 8 per byte: 4096 gives 512 bytes per channel and 128 ALSA frames at ratio 32.
    if (bufferSize % static_cast<long>(ratio) != 0) return ASE_InvalidParameter;
    hostBytesPerChannel = static_cast<std::size_t>(bufferSize) / 8;
    alsaRate_ = static_cast<unsigned>(rate_) / ratio;
  } else {
    const auto layout = pcmLayoutFor(static_cast<unsigned>(rate_));
    if (!layout) return ASE_NoClock;
    pcmLayout_ = *layout;
    format_ = alsaFormat(*layout);
    hostBytesPerChannel = static_cast<std::size_t>(bufferSize) * hostBytes(*layout);
    alsaRate_ = static_cast<unsigned>(rate_);
  }
  const snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(bufferSize) / ratio;
  unsigned channels = static_cast<unsigned>(highest + 1);
  unsigned periods = options_.periods;
  int dir = 0;
  // channels_min followed by channels_first picks the smallest count the card accepts that covers
  // highest + 1. The rate and the period must be exact; only the period count may be adjusted.
  if (snd_pcm_hw_params_set_format(pcm, params.get(), format_) < 0 ||
      snd_pcm_hw_params_set_channels_min(pcm, params.get(), &channels) < 0 ||
      snd_pcm_hw_params_set_channels_first(pcm, params.get(), &channels) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, params.get(), alsaRate_, 0) < 0 ||
      snd_pcm_hw_params_set_period_size(pcm, params.get(), period, 0) < 0 ||
      snd_pcm_hw_params_set_periods_near(pcm, params.get(), &periods, &dir) < 0 ||
      snd_pcm_hw_params(pcm, params.get()) < 0)
    return ASE_InvalidMode;

  snd_pcm_uframes_t ring = 0;
  // The ring may differ from periods × period, so its actual size is read back.
  snd_pcm_hw_params_get_buffer_size(params.get(), &ring);
  snd_pcm_sw_params_t* swRaw = nullptr;
  if (snd_pcm_sw_params_malloc(&swRaw) < 0) return ASE_NoMemory;
  std::unique_ptr<snd_pcm_sw_params_t, void (*)(snd_pcm_sw_params_t*)> sw(swRaw, snd_pcm_sw_params_free);
  // Start once the ring is full, so the first periods do not underrun.
  if (snd_pcm_sw_params_current(pcm, swRaw) < 0 || snd_pcm_sw_params_set_start_threshold(pcm, swRaw, ring) < 0 ||
      snd_pcm_sw_params_set_avail_min(pcm, swRaw, period) < 0 || snd_pcm_sw_params(pcm, swRaw) < 0) {
    // Undoes the hardware setup so the PCM is not left configured while buffersCreated_ stays
    // false.
    snd_pcm_hw_free(pcm);
    return ASE_InvalidMode;
  }

  cardChannels_ = channels;
  alsaPeriod_ = period;
  alsaRing_ = ring;
  hostBytesPerChannel_ = hostBytesPerChannel;
  usedChannels_ = static_cast<std::size_t>(numChannels);
  const std::byte silence = dsdMode_ ? kDsdSilence : std::byte{0};
  // Layout, with 2 channels: [half0 ch0][half0 ch1][half1 ch0][half1 ch1][silent], each
  // hostBytesPerChannel_ long. The last block is never handed to the host.
  hostBuffers_.assign((2 * usedChannels_ + 1) * hostBytesPerChannel_, silence);
  const std::byte* silent = hostBuffers_.data() + 2 * usedChannels_ * hostBytesPerChannel_;
  cardBuffer_.assign(static_cast<std::size_t>(snd_pcm_frames_to_bytes(pcm, static_cast<snd_pcm_sframes_t>(period))),
                     std::byte{0});
  for (int half = 0; half < 2; ++half) {
    // sources_ is indexed by card channel. Channels not asked for point at the silent block, and
    // getChannelInfo tests for exactly that pointer.
    sources_[half].assign(static_cast<std::size_t>(highest + 1), silent);
    for (std::size_t i = 0; i < usedChannels_; ++i) {
      std::byte* buffer =
          hostBuffers_.data() + (static_cast<std::size_t>(half) * usedChannels_ + i) * hostBytesPerChannel_;
      infos[i].buffers[half] = buffer;
      sources_[half][static_cast<std::size_t>(infos[i].channelNum)] = buffer;
    }
  }
  // The writer reads callbacks_ without a lock. notify_ is a copy under its own lock, for
  // reportTaken, which runs without controlLock_.
  callbacks_ = *callbacks;
  {
    std::lock_guard notifyLock(notifyLock_);
    notify_ = *callbacks;
  }
  buffersCreated_ = true;
  return ASE_OK;
}

ASIOError AlsaDriver::disposeBuffers() {
  // Refused on the writer thread, which cannot join itself and would free the buffers its own
  // buffer switch is using.
  if (onWriterThread()) return ASE_InvalidMode;
  auto lock = control();
  if (!buffersCreated_) return ASE_InvalidMode;
  stop();
  joinWriter();
  if (pcm_ && !lost_) snd_pcm_hw_free(pcm_.get());
  buffersCreated_ = false;
  hostBuffers_ = {};
  cardBuffer_ = {};
  sources_[0] = {};
  sources_[1] = {};
  return ASE_OK;
}

ASIOError AlsaDriver::getChannelInfo(ChannelInfo* info) {
  auto lock = control();
  if (info == nullptr) return ASE_InvalidParameter;
  if (!pcm_) return ASE_NotPresent;
  if (info->isInput || info->channel < 0 || info->channel >= static_cast<long>(maxChannels_))
    return ASE_InvalidParameter;
  // DSD always offers one sample type. PCM reports the chosen layout once buffers exist, and
  // otherwise the layout for the current rate.
  if (dsdMode_) {
    info->type = ASIOSTDSDInt8MSB1;
  } else if (buffersCreated_) {
    info->type = asioType(pcmLayout_);
  } else {
    const auto layout = pcmLayoutFor(rate_ != 0 ? static_cast<unsigned>(rate_) : 0);
    if (!layout) return ASE_HWMalfunction;
    info->type = asioType(*layout);
  }
  const auto ch = static_cast<std::size_t>(info->channel);
  const std::byte* silent = hostBuffers_.data() + 2 * usedChannels_ * hostBytesPerChannel_;
  // A channel counts as active only when it feeds from a host buffer rather than the silent block.
  info->isActive = buffersCreated_ && ch < sources_[0].size() && sources_[0][ch] != silent;
  info->channelGroup = 0;
  copyText(info->name, sizeof info->name, "Output " + std::to_string(info->channel + 1));
  return ASE_OK;
}

ASIOError AlsaDriver::start() {
  auto guard = control();
  if (!buffersCreated_) return ASE_InvalidMode;
  if (lost_ || !pcm_) return ASE_NotPresent;
  if (onWriterThread()) {
    // Restarted from inside the buffer switch that stopped it: keep going.
    stopRequested_ = false;
    return ASE_OK;
  }
  // A writer that is still running and was not asked to stop means the stream already plays.
  // Otherwise the ended or stopping writer is joined before a new one starts.
  if (writer_.joinable()) {
    {
      std::lock_guard lock(endMutex_);
      if (!streamEnded_ && !stopRequested_) return ASE_OK;
    }
    joinWriter();
    if (lost_) return ASE_NotPresent;
  }
  const int err = snd_pcm_prepare(pcm_.get());
  // ENODEV marks the handle lost, so later calls report ASE_NotPresent until init reopens.
  if (err == -ENODEV) lost_ = true;
  if (err < 0) return err == -ENODEV ? ASE_NotPresent : ASE_HWMalfunction;
  stopRequested_ = false;
  {
    std::lock_guard lock(endMutex_);
    streamEnded_ = false;
  }
  // The flags are reset before the thread starts, so the writer cannot see an old stop request.
  writer_ = std::thread([this] { writerLoop(); });
  return ASE_OK;
}

ASIOError AlsaDriver::stop() {
  if (onWriterThread()) {
    // The thread ends when the callback returns; it is joined by the next
    // start, dispose or the destructor.
    stopRequested_ = true;
    return ASE_OK;
  }
  auto lock = control();
  if (!writer_.joinable()) return ASE_OK;
  stopRequested_ = true;
  joinWriter();
  return ASE_OK;
}

// Called through the reservation when another program asks for the card. It joins the writer while
// holding the lock, which works because the writer never blocks on controlLock_. taken_ makes the
// next init look the card up again.
void AlsaDriver::releaseCard() {
  std::lock_guard lock(controlLock_);
  if (!pcm_) return;
  // The writer may be inside a buffer switch that restarts it; taken_ ends it regardless.
  taken_ = true;
  stopRequested_ = true;
  if (writer_.joinable()) writer_.join();
  pcm_.reset();
  platform::debugOutput("[INFO] ALSA card released to another program\n");
}

void AlsaDriver::reportTaken(const std::string& taker) {
  Callbacks callbacks{};
  {
    std::lock_guard lock(notifyLock_);
    callbacks = notify_;
  }
  std::string text = "the card was taken by " + taker;
  // Sent only if the card was actually released (taken_ is set), asking the host to stop and
  // reopen, with the taker named as the reason.
  if (callbacks.asioMessage != nullptr && taken_) callbacks.asioMessage(kAsioResetRequest, 0, text.data(), nullptr);
}

ASIOError AlsaDriver::outputReady() { return ASE_OK; }

// Answers use ASE_SUCCESS, as ASIO's future() convention has it. Switching between PCM and DSD is
// refused while buffers exist, and it clears the rate, so the host must set a rate again for the
// new mode.
ASIOError AlsaDriver::future(long selector, void* opt) {
  auto lock = control();
  if (selector == kAsioGetIoFormat) {
    if (opt == nullptr) return ASE_InvalidParameter;
    static_cast<IoFormat*>(opt)->formatType = dsdMode_ ? kASIODSDFormat : kASIOPCMFormat;
    return ASE_SUCCESS;
  }
  if (selector != kAsioSetIoFormat) return ASE_NotPresent;
  if (opt == nullptr) return ASE_InvalidParameter;
  if (!pcm_) return ASE_NotPresent;
  const long wanted = static_cast<const IoFormat*>(opt)->formatType;
  if (wanted != kASIODSDFormat && wanted != kASIOPCMFormat) return ASE_NotPresent;
  const bool dsd = wanted == kASIODSDFormat;
  if (dsd == dsdMode_) return ASE_SUCCESS;
  if (buffersCreated_) return ASE_InvalidMode;
  if (dsd && !chooseDsd([&](DsdLayout l) { return offers(alsaFormat(l), 0); })) return ASE_NotPresent;
  dsdMode_ = dsd;
  rate_ = 0;
  return ASE_SUCCESS;
}

// Looked up once: a missing control is also remembered, so later calls return null at once. A
// `mixer` setting wins; otherwise the card's "hw:<number>" control is used.
AlsaVolume* AlsaDriver::volume() {
  if (volumeLooked_) return volume_.get();
  volumeLooked_ = true;
  std::string ctl = options_.mixer;
  if (ctl.empty()) {
    std::optional<int> card;
    if (!options_.usbProduct.empty()) {
      if (const auto id = findCardByUsbProduct(options_.sysfsRoot, options_.usbProduct))
        card = cardIndex(options_.sysfsRoot, *id);
    } else if (!options_.card.empty()) {
      card = cardIndex(options_.sysfsRoot, options_.card);
    }
    if (!card) return nullptr;
    ctl = "hw:" + std::to_string(*card);
  }
  volume_ = AlsaVolume::open(ctl, options_.volumeControl);
  return volume_.get();
}

bool AlsaDriver::volumeRange(VolumeRange* range) {
  AlsaVolume* v = volume();
  if (v == nullptr || range == nullptr) return false;
  range->minDb = v->minDb();
  range->maxDb = v->maxDb();
  return true;
}

bool AlsaDriver::getVolumeDb(double* db) {
  AlsaVolume* v = volume();
  if (v == nullptr || db == nullptr) return false;
  const auto level = v->get();
  if (level) *db = *level;
  // A control that cannot be read returns false and leaves *db untouched.
  return level.has_value();
}

bool AlsaDriver::setVolumeDb(double db) {
  AlsaVolume* v = volume();
  return v != nullptr && v->set(db);
}

// Reports the ALSA format name and the sizes applied at createBuffers, in ALSA frames, not host
// samples.
bool AlsaDriver::describeFormat(DeviceFormat* format) {
  if (format == nullptr || !buffersCreated_) return false;
  const char* name = snd_pcm_format_name(format_);
  std::strncpy(format->sampleFormat, name != nullptr ? name : "unknown", sizeof format->sampleFormat - 1);
  format->sampleFormat[sizeof format->sampleFormat - 1] = '\0';
  format->periodFrames = static_cast<long>(alsaPeriod_);
  format->ringFrames = static_cast<long>(alsaRing_);
  return true;
}

// False when the timeout passes before the writer has finished.
bool AlsaDriver::waitForStreamEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(endMutex_);
  return endSignal_.wait_for(lock, timeout, [&] { return streamEnded_; });
}

bool AlsaDriver::onWriterThread() const { return writerOf == this; }

// Never joins from the writer itself; that thread is joined later by start, dispose or the
// destructor.
void AlsaDriver::joinWriter() {
  if (writer_.joinable() && !onWriterThread()) writer_.join();
}

// Interleaves the per-channel host buffers of one half into a single card period, reading card
// channels without a host buffer from the silent block.
void AlsaDriver::convertHalf(int index) {
  const auto& sources = sources_[index];
  if (dsdMode_) {
    interleaveDsd(dsdLayout_, sources, cardChannels_, hostBytesPerChannel_, cardBuffer_.data());
  } else {
    interleavePcm(pcmLayout_, sources, cardChannels_, alsaPeriod_, cardBuffer_.data());
  }
}

// The index-th half starts at index × usedChannels_ × hostBytesPerChannel_, the same offset
// createBuffers handed out.
void AlsaDriver::resetHalf(int index) {
  // A later switch whose fill fails then plays silence, not this half again.
  std::byte* half = hostBuffers_.data() + static_cast<std::size_t>(index) * usedChannels_ * hostBytesPerChannel_;
  std::memset(half, static_cast<int>(dsdMode_ ? kDsdSilence : std::byte{0}), usedChannels_ * hostBytesPerChannel_);
}

// Partial writes advance `done`. EINTR and EAGAIN retry. An underrun is counted and the PCM
// re-prepared. A suspend is resumed, polling every 20 ms, falling back to prepare. Other errors go
// to snd_pcm_recover quietly.
bool AlsaDriver::writePeriod(const std::byte* data, snd_pcm_uframes_t frames) {
  snd_pcm_t* pcm = pcm_.get();
  const auto frameBytes = static_cast<std::size_t>(snd_pcm_frames_to_bytes(pcm, 1));
  snd_pcm_uframes_t done = 0;
  while (done < frames && !halted()) {
    const void* at = data + done * frameBytes;
    const snd_pcm_sframes_t r = options_.write != nullptr
                                    ? options_.write(options_.writeContext, pcm, at, frames - done)
                                    : snd_pcm_writei(pcm, at, frames - done);
    if (r >= 0) {
      done += static_cast<snd_pcm_uframes_t>(r);
      continue;
    }
    int err = static_cast<int>(r);
    if (err == -EINTR || err == -EAGAIN) continue;
    if (err == -EPIPE) {
      ++underruns_;
      err = snd_pcm_prepare(pcm);
    } else if (err == -ESTRPIPE) {
      while ((err = snd_pcm_resume(pcm)) == -EAGAIN && !halted())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (err < 0) err = snd_pcm_prepare(pcm);
    } else if (err != -ENODEV) {
      err = snd_pcm_recover(pcm, err, 1);
    }
    if (err == -ENODEV || snd_pcm_state(pcm) == SND_PCM_STATE_DISCONNECTED) {
      // Unplugged: nothing brings this handle back.
      lost_ = true;
      return false;
    }
    if (err < 0) return false;
  }
  // False if halted part-way, so the loop ends without playing another period.
  return !halted();
}

// Each round the host fills half `index`, which is converted, cleared and written, then the other
// half follows. With the start threshold at the ring size, playback begins only after enough
// periods have filled the ring.
void AlsaDriver::writerLoop() {
  // Set first, so a stop() or start() made from the first buffer switch is recognised as the
  // writer's own.
  writerOf = this;
  platform::raiseToRealtimePriority();

  int index = 0;
  while (!halted()) {
    if (callbacks_.bufferSwitch != nullptr) callbacks_.bufferSwitch(index, true);
    if (halted()) break;
    convertHalf(index);
    resetHalf(index);
    if (!writePeriod(cardBuffer_.data(), alsaPeriod_)) break;
    index ^= 1;
  }
  // Discards frames still queued; skipped for a lost handle.
  if (!lost_) snd_pcm_drop(pcm_.get());
  {
    std::lock_guard lock(endMutex_);
    // Set under endMutex_ and then signalled, for waitForStreamEnd and for start(), which joins an
    // ended writer.
    streamEnded_ = true;
  }
  endSignal_.notify_all();
}

}  // namespace asio::alsa
