// The platform test bundle's program: web::WebHttp against the runner's own server, and
// web::WebTextInput's fields over a stage of hand-made controls, one phase per page load
// ("?phase=http"); the runner is tests/web/run_browser_test.py --suite platform.
//
//   http  replies whole and with their status, a deadline that ends a slow reply, a reply cut
//         off beyond the bound, an address that is not http, no server, a cancelled request.
//   text  fields laid over the controls, typing into them within the maximum and the digits
//         rule, an input method's composition, the core's text shown, a cover taking a field
//         away with its focus and giving both back.
//   browser  only http and https addresses open a tab.
//   look  two name fields full to their 20 characters (Japanese, English) and a digits field,
//         left shown for a screenshot of how the fields sit in their boxes.
//   sound the assets decoded, a sound played to its end once, a stopped one never ending, an
//         unknown asset refused; the runner's click is the gesture that lets audio run.
#include <emscripten/emscripten.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"
#include "shell/web/page_program.h"
#include "shell/web/web_browser.h"
#include "shell/web/web_http.h"
#include "shell/web/web_sound.h"
#include "shell/web/web_text_input.h"
#include "ui/frame_tick.h"
#include "ui/stage.h"

namespace {

using State = web::PageProgram::State;

std::string queryValue(const std::string& name) {
  const std::string js = "new URLSearchParams(location.search).get('" + name + "') || ''";
  return emscripten_run_script_string(js.c_str());
}

std::string js(const std::string& expression) {
  return emscripten_run_script_string(("String(" + expression + ")").c_str());
}

class PlatformTest final : public web::PageProgram {
 public:
  PlatformTest() : phase_(queryValue("phase")) {}

  State step(int ms) override {
    if (state_ != State::Running) return state_;
    if (phase_ == "http") {
      runHttp();
    } else if (phase_ == "text") {
      runText();
    } else if (phase_ == "browser") {
      runBrowser();
    } else if (phase_ == "look") {
      runLook();
    } else if (phase_ == "sound") {
      runSound();
    } else {
      fail("no such phase");
    }
    elapsed_ += ms;
    return state_;
  }

  std::string report() const override { return phase_ + ": " + note_; }

 private:
  void pass(const std::string& note) {
    if (state_ != State::Running) return;
    note_ = note;
    state_ = State::Passed;
  }
  void fail(const std::string& why) {
    if (state_ != State::Running) return;
    note_ = why;
    state_ = State::Failed;
  }
  bool check(bool ok, const std::string& what) {
    if (!ok) fail(what);
    return ok;
  }

  // ---- http ----

  struct Expect {
    const char* what;
    std::string url;
    std::string body;
    bool ok;
    int status;
    std::string replyBody;   // when ok
    std::string errorHolds;  // when not ok
  };

  void runHttp() {
    if (!http_) {
      // Short bounds, so the deadline and the cut-off are seen quickly.
      http_ = std::make_unique<web::WebHttp>(1500, 64 * 1024);
      const std::string form = "userID=u1&name=%E3%81%82+b";
      const std::vector<Expect> cases = {
          {"echo", "/test/echo", form, true, 200, "application/x-www-form-urlencoded\n" + form, ""},
          {"a refusal's status and body", "/test/status?code=418", "", true, 418, "teapot", ""},
          {"a slow reply", "/test/slow", "", false, 0, "", "timed out"},
          {"an endless reply", "/test/huge", "", false, 0, "", "too long"},
          {"a declared length beyond the bound", "/test/declared", "", false, 0, "", "too long"},
          {"not an http address", "file:///etc/hostname", "", false, 0, "", "not an http"},
          {"no server", "http://127.0.0.1:9/", "", false, 0, "", ""},
      };
      for (const Expect& c : cases) {
        const std::string url = c.url[0] == '/' ? js("location.origin") + c.url : c.url;
        http_->post(url, c.body, [this, c](const platform::HttpResult& r) {
          ++answers_[c.what];
          if (r.ok != c.ok)
            return fail(std::string(c.what) + ": ok is " + (r.ok ? "true" : "false") + " (" +
                        r.error + ")");
          if (c.ok && (r.status != c.status || r.body != c.replyBody))
            return fail(std::string(c.what) + ": status " + std::to_string(r.status) + ", body \"" +
                        r.body + "\"");
          if (!c.ok && r.error.find(c.errorHolds) == std::string::npos)
            return fail(std::string(c.what) + ": error \"" + r.error + "\"");
        });
        ++expected_;
      }
      // Cancelled at once, and one cancelled while the server holds it back: neither answers.
      const auto never = [this](const platform::HttpResult&) {
        fail("a cancelled request answered");
      };
      http_->cancel(http_->post(js("location.origin") + "/test/echo", "x=1", never));
      cancelLater_ = http_->post(js("location.origin") + "/test/slow", "", never);
      http_->cancel(12345);  // never issued: ignored
      return;
    }
    if (startedAt_ == 0) startedAt_ = emscripten_get_now();
    if (cancelLater_ && elapsed_ >= 200) {
      http_->cancel(cancelLater_);
      cancelLater_ = 0;
    }
    int answered = 0;
    for (const auto& [what, n] : answers_) {
      if (!check(n == 1, what + " answered " + std::to_string(n) + " times")) return;
      answered += n;
    }
    // Well past the deadline of every request, the cancelled ones too, with nothing in flight:
    // whatever was to answer has.
    if (answered == expected_ && http_->inFlight() == 0 &&
        emscripten_get_now() - startedAt_ >= 2500)
      pass(std::to_string(answered) + " requests answered as expected, cancelled ones silent");
  }

  // ---- text ----

  std::string field(std::uint64_t uid, const std::string& prop) {
    return js("(function(){var e=document.querySelector('#textLayer input[data-uid=\"" +
              std::to_string(uid) + "\"]'); return e ? e." + prop + " : 'none';})()");
  }
  // What a player's typing does: the field's value changes, then its input event.
  void type(std::uint64_t uid, const std::string& value, bool composing = false) {
    const std::string sel =
        "document.querySelector('#textLayer input[data-uid=\"" + std::to_string(uid) + "\"]')";
    std::string script = "(function(){var e=" + sel + "; if(!e) return;";
    if (composing) script += "e.dispatchEvent(new CompositionEvent('compositionstart'));";
    script += "e.value=" + jsQuote(value) + ";";
    script += "e.dispatchEvent(new InputEvent('input',{isComposing:" +
              std::string(composing ? "true" : "false") + "}));})()";
    emscripten_run_script(script.c_str());
  }
  void endComposition(std::uint64_t uid) {
    emscripten_run_script(("document.querySelector('#textLayer input[data-uid=\"" +
                           std::to_string(uid) +
                           "\"]').dispatchEvent(new CompositionEvent('compositionend'))")
                              .c_str());
  }
  static std::string jsQuote(const std::string& s) {
    std::string out = "decodeURIComponent('";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char ch : s) {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
    return out + "')";
  }
  void syncFields() {
    const ui::FrameTick::Turn turn = tick_->look();
    if (turn.textInputs) text_->sync(*turn.textInputs);
  }

  void runText() {
    stage_ = std::make_unique<ui::Stage>();
    tick_ = std::make_unique<ui::FrameTick>(scheduler_, *stage_);
    text_ = std::make_unique<web::WebTextInput>(*stage_, "textLayer");
    if (!check(text_->layerFound(), "no text layer in the page")) return;
    text_->setLayout(0.5, 10, 20);
    ui::Control& name = stage_->scene().add("name", ui::Kind::TextInput, {40, 300, 400, 64});
    name.maxLength = 5;
    name.fontSize = 30;
    name.text = "ab";
    name.onTextChanged = [this](const std::string&) { ++changes_; };
    ui::Control& digits = stage_->scene().add("pass", ui::Kind::TextInput, {40, 400, 400, 64});
    digits.digitsOnly = true;
    syncFields();
    const std::uint64_t n = name.uid(), p = digits.uid();

    if (!check(field(n, "value") == "ab", "the field does not show the control's text")) return;
    // The control's box in the layer's pixels, at 0.5 from (10, 20).
    if (!check(field(n, "style.left") == "30px" && field(n, "style.top") == "170px" &&
                   field(n, "style.width") == "200px" && field(n, "style.height") == "32px" &&
                   field(n, "style.fontSize") == "15px",
               "field placed at " + field(n, "style.left") + "," + field(n, "style.top") + " " +
                   field(n, "style.width") + "x" + field(n, "style.height")))
      return;
    if (!check(field(p, "inputMode") == "numeric", "the digits field asks for no number pad"))
      return;

    struct Typing {
      const char* what;
      std::uint64_t uid;
      std::string typed;
      std::string kept;  // the control's text afterwards
    };
    const std::vector<Typing> typing = {
        {"within the maximum", n, "abcd", "abcd"},
        {"an emoji counts one", n,
         "abc\xF0\x9F\x98\x80"
         "d",
         "abc\xF0\x9F\x98\x80"
         "d"},
        {"beyond the maximum is refused whole", n, "abcdef",
         "abc\xF0\x9F\x98\x80"
         "d"},
        {"digits", p, "0123", "0123"},
        {"a letter in a digits field is refused", p, "01a23", "0123"},
    };
    for (const Typing& t : typing) {
      type(t.uid, t.typed);
      ui::Control& c = t.uid == n ? name : digits;
      if (!check(c.text == t.kept && field(t.uid, "value") == t.kept,
                 std::string(t.what) + ": control \"" + c.text + "\", field \"" +
                     field(t.uid, "value") + "\""))
        return;
    }
    if (!check(changes_ == 2, "onTextChanged ran " + std::to_string(changes_) + " times")) return;

    // Japanese input: the composition may pass the maximum on its way; the composed text counts.
    type(n, "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B", true);
    if (!check(name.text == "abc\xF0\x9F\x98\x80"
                            "d",
               "a composition was taken before it ended"))
      return;
    type(n, "\xE6\xBC\xA2\xE5\xAD\x97", true);
    endComposition(n);
    if (!check(name.text == "\xE6\xBC\xA2\xE5\xAD\x97",
               "the composed text is \"" + name.text + "\""))
      return;

    // The core's own change reaches the field.
    name.text = "xyz";
    stage_->noteChanges();
    syncFields();
    if (!check(field(n, "value") == "xyz", "the field shows \"" + field(n, "value") + "\"")) return;

    // A cover over the stage takes every field away, with the focus; gone, it gives them back.
    text_->focus(n);
    if (!check(js("document.activeElement.getAttribute('data-uid')") == std::to_string(n),
               "focus() did not focus the field"))
      return;
    ui::Control& cover = stage_->top().add("cover", ui::Kind::Cover, {0, 0, 480, 800});
    stage_->noteChanges();
    syncFields();
    if (!check(field(n, "value") == "none" && field(p, "value") == "none",
               "a field shows through the cover"))
      return;
    // Asked for the focus while covered: it is the field's once uncovered.
    text_->focus(p);
    stage_->top().remove(cover);
    stage_->noteChanges();
    syncFields();
    if (!check(field(n, "value") == "xyz" && field(p, "value") == "0123",
               "the fields did not come back"))
      return;
    if (!check(js("document.activeElement.getAttribute('data-uid')") == std::to_string(p),
               "the focus did not come back"))
      return;
    // A control taken away takes its field with it.
    stage_->scene().remove(digits);
    stage_->noteChanges();
    syncFields();
    if (!check(field(p, "value") == "none" && !text_->hasField(p),
               "a removed control's field stays"))
      return;
    text_.reset();
    if (!check(js("document.querySelectorAll('#textLayer input').length") == "0",
               "fields outlive their WebTextInput"))
      return;
    pass("fields placed, typing bounded, composition, cover and focus as the stage's layers say");
  }

  void runLook() {
    stage_ = std::make_unique<ui::Stage>();
    tick_ = std::make_unique<ui::FrameTick>(scheduler_, *stage_);
    text_ = std::make_unique<web::WebTextInput>(*stage_, "textLayer");
    text_->setLayout(0.5, 0, 0);
    const char* texts[] = {
        "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B"
        "\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93\xE6\xBC\xA2\xE5\xAD\x97"
        "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9"
        "\xE3\x83\x88\xE3\x81\xA7",
        "WWWWWWWWWWWWWWWWWWWW", "12345678"};
    double y = 200;
    for (const char* t : texts) {
      ui::Control& c = stage_->scene().add("f", ui::Kind::TextInput, {40, y, 400, 64});
      c.maxLength = 20;
      c.fontSize = 30;
      c.text = t;
      y += 100;
    }
    emscripten_run_script(
        "document.getElementById('stage').style.background='#ccc';"
        "document.querySelectorAll('#textLayer').forEach(function(l){"
        "for (var i = 0; i < 3; ++i) { var b = document.createElement('div');"
        "b.style.cssText='position:absolute;left:20px;width:200px;height:32px;background:#fff;"
        "top:' + (100 + 50 * i) + 'px'; l.insertBefore(b, l.firstChild); } })");
    syncFields();
    pass("fields shown");
  }

  // ---- browser ----

  void runBrowser() {
    web::WebBrowser b;
    for (const char* url :
         {"javascript:alert(1)", "data:text/html,<p>x", "file:///etc/hostname", "not a url", ""}) {
      b.open(url);
      if (!check(!b.lastOpened(), std::string("opened ") + url)) return;
    }
    web::WebWebView view;
    std::string error;
    platform::WebView::Events ev;
    ev.loadError = [&error](const std::string& e) { error = e; };
    view.create({0, 0, 100, 100}, ev);
    view.load("javascript:alert(1)");
    if (!check(!error.empty(), "a refused address gave no load error")) return;
    view.dispose();
    error.clear();
    view.load("javascript:alert(1)");
    if (!check(error.empty(), "an event after dispose()")) return;
    pass("only http and https open");
  }

  // ---- sound ----

  void runSound() {
    using A = web::WebSound::AudioState;
    if (!sound_) {
      sound_ = std::make_unique<web::WebSound>();
      if (!check(web::WebSound::audioState() != A::none, "no Web Audio")) return;
      if (!check(sound_->play("NoSuchSound", [] {}) == 0, "an unknown asset played")) return;
      note_ = "waiting for the gesture";
      return;
    }
    if (web::WebSound::audioState() != A::ready) return;  // the click and the decoding
    if (tap_ == 0) {
      tapStarted_ = emscripten_get_now();
      tap_ = sound_->play("SeTap", [this] {
        ++tapEnded_;
        tapEndedAt_ = emscripten_get_now();
      });
      const int bgm = sound_->play("BgmMain", [this] { fail("a stopped sound ended"); });
      if (!check(tap_ > 0 && bgm > 0 && bgm != tap_, "no channels")) return;
      sound_->stop(bgm);
      sound_->stop(bgm);     // twice: ignored
      sound_->stop(999999);  // never issued: ignored
      note_ = "playing";
      return;
    }
    if (tapEnded_ == 0) return;
    // Not at once (the music's restart would spin); the audio thread runs a little ahead of the
    // page's clock, so not quite the whole length either.
    if (!check(tapEnded_ == 1, "the tap ended " + std::to_string(tapEnded_) + " times")) return;
    const double lengthMs = std::stod(
        js("(function(){var b=MazeSound.buffers.SeTap; return b ? b.duration*1000 : 0;})()"));
    if (!check(lengthMs > 0 && tapEndedAt_ - tapStarted_ >= lengthMs * 0.5,
               "the tap ended after " + std::to_string(tapEndedAt_ - tapStarted_) +
                   " ms, its length is " + std::to_string(lengthMs) + " ms"))
      return;
    // Long enough for the stopped music to show it ended, had it: once more the tap's length.
    if (emscripten_get_now() - tapEndedAt_ < 500) return;
    if (!check(sound_->playing() == 0, "channels still playing")) return;
    pass("assets decoded after the gesture, the tap ended once after its " +
         std::to_string(int(lengthMs)) + " ms, the stopped music never");
  }

  std::unique_ptr<web::WebSound> sound_;
  int tap_ = 0, tapEnded_ = 0;
  double tapStarted_ = 0, tapEndedAt_ = 0;

  std::string phase_, note_ = "running";
  State state_ = State::Running;
  int elapsed_ = 0;
  std::unique_ptr<web::WebHttp> http_;
  std::map<std::string, int> answers_;
  int expected_ = 0;
  int changes_ = 0;
  double startedAt_ = 0;
  platform::Http::RequestId cancelLater_ = 0;
  platform::Scheduler scheduler_;
  std::unique_ptr<ui::Stage> stage_;
  std::unique_ptr<ui::FrameTick> tick_;
  std::unique_ptr<web::WebTextInput> text_;
};

}  // namespace

std::unique_ptr<web::PageProgram> web::makePageProgram() {
  return std::make_unique<PlatformTest>();
}
