// Synthesises the game's sounds into 16-bit PCM mono WAV files: BgmMain.wav (a 12.8 s loop),
// SeTap.wav (a 50 ms click) and SeDecide.wav (a 340 ms chime). The WAVs are committed next to
// this file; regenerate them after a change with
//   c++ -std=c++20 -O2 assets/sounds/synth.cpp -o /tmp/maze_synth && /tmp/maze_synth assets/sounds
// (or `cmake --build <build> --target maze_sounds_regenerate`).
// Output is deterministic: no clock, no system random source.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A mono mix buffer. A circular one wraps everything written past its end onto its start, so a
// note or an echo that rings over the loop point continues seamlessly when the track repeats.
struct Mix {
  std::vector<double> s;
  bool circular = false;
  void add(long i, double v) {
    const long n = static_cast<long>(s.size());
    if (circular) {
      s[static_cast<size_t>(((i % n) + n) % n)] += v;
    } else if (i >= 0 && i < n) {
      s[static_cast<size_t>(i)] += v;
    }
  }
};

double midiHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Band-limited step correction, so the pulse waves do not alias into a harsh fizz at 22 kHz.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double pulse(double phase, double dt, double duty) {
  double v = phase < duty ? 1.0 : -1.0;
  v += polyBlep(phase, dt);
  double p2 = phase + (1.0 - duty);
  p2 -= std::floor(p2);
  v -= polyBlep(p2, dt);
  return v - (2.0 * duty - 1.0);  // a narrow pulse sits off centre: remove its DC
}

double triangle(double phase) {
  return 4.0 * std::abs(phase - 0.5) - 1.0;
}

enum class Wave { Pulse25, Pulse12, Triangle };

// Attack, exponential decay towards a sustain level while the key is held, then a short release
// that reaches exactly zero.
struct Envelope {
  double attack = 0.004, decay = 0.12, sustain = 0.6, release = 0.04;
  double at(double t, double held) const {
    double level;
    const double tk = std::min(t, held);
    if (tk < attack) {
      level = tk / attack;
    } else {
      level = sustain + (1.0 - sustain) * std::exp(-(tk - attack) / decay);
    }
    if (t > held) level *= std::max(0.0, 1.0 - (t - held) / release);
    return level;
  }
};

void note(Mix& mix, long start, double heldSec, int midi, Wave wave, double gain,
          const Envelope& env) {
  const double hz = midiHz(midi);
  const double dt = hz / kRate;
  const long len = static_cast<long>((heldSec + env.release) * kRate);
  double phase = 0.0;
  for (long i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    switch (wave) {
      case Wave::Pulse25:
        v = pulse(phase, dt, 0.25);
        break;
      case Wave::Pulse12:
        v = pulse(phase, dt, 0.125);
        break;
      case Wave::Triangle:
        v = triangle(phase);
        break;
    }
    mix.add(start + i, v * gain * env.at(t, heldSec));
    phase += dt;
    phase -= std::floor(phase);
  }
}

// Deterministic white noise for the drums.
struct Noise {
  std::uint32_t state = 0x12345678u;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

void kick(Mix& mix, long start, double gain) {
  const long len = static_cast<long>(0.16 * kRate);
  double phase = 0.0;
  for (long i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 50.0 + 110.0 * std::exp(-t / 0.03);
    const double env = std::exp(-t / 0.05) * (1.0 - static_cast<double>(i) / len);
    mix.add(start + i, std::sin(kTwoPi * phase) * gain * env);
    phase += hz / kRate;
  }
}

void snare(Mix& mix, long start, double gain, Noise& noise) {
  const long len = static_cast<long>(0.12 * kRate);
  double lp = 0.0;
  for (long i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double fade = 1.0 - static_cast<double>(i) / len;
    lp += 0.5 * (noise.next() - lp);
    const double body = std::sin(kTwoPi * 190.0 * t) * std::exp(-t / 0.02);
    mix.add(start + i, (lp * std::exp(-t / 0.04) + 0.5 * body) * gain * fade);
  }
}

void hat(Mix& mix, long start, double gain, Noise& noise) {
  const long len = static_cast<long>(0.03 * kRate);
  double prev = 0.0;
  for (long i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double n = noise.next();
    const double hp = n - prev;  // first difference: keeps only the hiss
    prev = n;
    mix.add(start + i, hp * gain * std::exp(-t / 0.008) * (1.0 - static_cast<double>(i) / len));
  }
}

// Scales the mix so its highest peak sits at `peak` of full scale.
void normalise(std::vector<double>& s, double peak) {
  double m = 0.0;
  for (double v : s) m = std::max(m, std::abs(v));
  if (m > 0.0)
    for (double& v : s) v *= peak / m;
}

bool writeWav(const std::string& path, const std::vector<double>& s) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  const auto dataBytes = static_cast<std::uint32_t>(s.size() * 2);
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (double v : s) {
    const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
  }
  return static_cast<bool>(out);
}

// 150 beats a minute, 8 bars of 4/4 in C major over I-vi-IV-V twice: 12.8 s, and an exact
// whole number of samples per sixteenth so the loop length has no rounding.
std::vector<double> bgmMain() {
  constexpr long kSixteenth = kRate * 60 / 150 / 4;  // 2205 samples
  constexpr long kEighth = 2 * kSixteenth;
  constexpr long kBar = 16 * kSixteenth;
  constexpr int kBars = 8;
  Mix lead{std::vector<double>(kBar * kBars), true};
  Mix rest{std::vector<double>(kBar * kBars), true};

  // Melody: (MIDI note or 0 for a rest, length in eighths), eight eighths a bar.
  struct N {
    int midi, eighths;
  };
  const std::vector<N> melody = {
      {76, 2}, {79, 1}, {81, 1}, {79, 2}, {76, 2},           // C
      {72, 2}, {76, 1}, {74, 1}, {72, 2}, {69, 2},           // Am
      {77, 2}, {81, 1}, {79, 1}, {77, 2}, {72, 2},           // F
      {74, 2}, {76, 1}, {77, 1}, {79, 3}, {0, 1},            // G
      {76, 1}, {79, 1}, {84, 2}, {83, 1}, {81, 1}, {79, 2},  // C
      {81, 2}, {76, 1}, {81, 1}, {84, 2}, {83, 1}, {81, 1},  // Am
      {81, 2}, {79, 1}, {77, 1}, {76, 2}, {74, 2},           // F
      {74, 2}, {67, 1}, {71, 1}, {74, 2}, {0, 2},            // G, leading back to the top
  };
  const Envelope leadEnv{0.005, 0.15, 0.55, 0.05};
  long pos = 0;
  for (const N& n : melody) {
    const double held = (n.eighths * kEighth) / static_cast<double>(kRate) * 0.85;
    if (n.midi != 0) note(lead, pos, held, n.midi, Wave::Pulse25, 0.30, leadEnv);
    pos += n.eighths * kEighth;
  }

  // Chords: root for the bass, three tones for the arpeggio.
  const int roots[4] = {36, 45, 41, 43};  // C2 A2 F2 G2
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {59, 62, 67}};
  const Envelope bassEnv{0.003, 0.08, 0.7, 0.03};
  const Envelope arpEnv{0.002, 0.05, 0.2, 0.03};
  Noise noise;
  for (int bar = 0; bar < kBars; ++bar) {
    const int c = bar % 4;
    const long b = bar * kBar;
    for (int e = 0; e < 8; ++e) {
      const int midi = roots[c] + ((e % 2) ? 12 : 0);
      note(rest, b + e * kEighth, 0.16, midi, Wave::Triangle, 0.45, bassEnv);
    }
    for (int s = 0; s < 16; ++s) {
      const int tone = chords[c][s % 3] + ((s / 3) % 2 ? 12 : 0);
      note(rest, b + s * kSixteenth, 0.05, tone, Wave::Pulse12, 0.07, arpEnv);
    }
    for (int beat = 0; beat < 4; ++beat) {
      const long at = b + beat * 4 * kSixteenth;
      if (beat % 2 == 0)
        kick(rest, at, 0.55);
      else
        snare(rest, at, 0.22, noise);
      hat(rest, at + 2 * kSixteenth, 0.10, noise);
    }
  }

  // A dotted-eighth echo on the lead only, fed back around the loop so its tail also wraps.
  const long delay = 3 * kSixteenth;
  const long n = static_cast<long>(lead.s.size());
  std::vector<double> wet(lead.s.size(), 0.0);
  for (int pass = 0; pass < 3; ++pass) {  // three trips round the loop settle the feedback
    for (long i = 0; i < n; ++i) {
      const long j = ((i - delay) % n + n) % n;
      wet[static_cast<size_t>(i)] =
          0.35 * (lead.s[static_cast<size_t>(j)] + wet[static_cast<size_t>(j)]);
    }
  }
  std::vector<double> out(lead.s.size());
  for (long i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    out[k] = lead.s[k] + wet[k] + rest.s[k];
  }
  normalise(out, 0.70);  // -3.1 dBFS
  return out;
}

// A short, soft, high click: a falling sine blip with a touch of noise at its onset.
std::vector<double> seTap() {
  const long len = kRate * 50 / 1000;
  std::vector<double> s(static_cast<size_t>(len));
  Noise noise;
  double phase = 0.0;
  for (long i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 1400.0 + 900.0 * std::exp(-t / 0.006);
    const double attack = std::min(1.0, t / 0.0008);
    const double tail = 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / (len - 1));
    const double env = attack * std::exp(-t / 0.012) * tail;
    const double click = noise.next() * std::exp(-t / 0.0015);
    s[static_cast<size_t>(i)] = (std::sin(kTwoPi * phase) + 0.25 * click) * env;
    phase += hz / kRate;
  }
  normalise(s, 0.50);  // -6 dBFS: heard on every button, so it stays below the music
  return s;
}

// Two bell tones a fifth apart (C6 then G6), each a few inharmonic partials with their own decay.
std::vector<double> seDecide() {
  const long len = kRate * 340 / 1000;
  Mix mix{std::vector<double>(static_cast<size_t>(len)), false};
  struct Partial {
    double ratio, gain, decay;
  };
  const Partial partials[] = {
      {1.0, 1.0, 0.12}, {2.0, 0.35, 0.07}, {3.01, 0.15, 0.04}, {4.2, 0.08, 0.02}};
  auto bell = [&](long start, int midi, double gain) {
    const double hz = midiHz(midi);
    for (long i = 0; start + i < len; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double attack = std::min(1.0, t / 0.004);
      double v = 0.0;
      for (const Partial& p : partials)
        v += p.gain * std::exp(-t / p.decay) * std::sin(kTwoPi * hz * p.ratio * t);
      mix.add(start + i, v * gain * attack);
    }
  };
  bell(0, 84, 0.8);
  bell(kRate * 70 / 1000, 91, 1.0);
  // A raised-cosine fade over the last 60 ms lands the tail exactly on zero.
  const long fade = kRate * 60 / 1000;
  for (long i = len - fade; i < len; ++i) {
    const double x = static_cast<double>(i - (len - fade)) / (fade - 1);
    mix.s[static_cast<size_t>(i)] *= 0.5 + 0.5 * std::cos(std::numbers::pi * x);
  }
  normalise(mix.s, 0.60);  // -4.4 dBFS
  return mix.s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const struct {
    const char* name;
    std::vector<double> samples;
  } files[] = {{"BgmMain.wav", bgmMain()}, {"SeTap.wav", seTap()}, {"SeDecide.wav", seDecide()}};
  for (const auto& f : files) {
    const std::string path = dir + "/" + f.name;
    if (!writeWav(path, f.samples)) {
      std::fprintf(stderr, "maze_synth: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu samples, %.3f s\n", path.c_str(), f.samples.size(),
                static_cast<double>(f.samples.size()) / kRate);
  }
  return 0;
}
