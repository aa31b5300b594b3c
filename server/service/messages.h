// Refusal texts: Japanese first, then English, in one text.
#pragma once

namespace maze::service::msg {

// Sent for a malformed secret ID and for one that matches no account alike, so the answer does not
// tell which it was.
inline constexpr const char* kBadSecret =
    "アカウントが確認できませんでした。\nThe account could not be verified.";
// The 20 is written out in both languages and must change with kMaxNameCodePoints. It counts code
// points after NFC, so an emoji built from several counts as several.
inline constexpr const char* kBadName =
    "名前は1〜20文字で入力してください（空白だけの名前は使えません）。\n"
    "A name must be 1 to 20 characters, and not only spaces.";
inline constexpr const char* kBadNameCharacters =
    "名前に使えない文字が含まれています（制御文字や、ゼロ幅文字・方向制御文字などの見えない文字）。"
    "\n"
    "The name contains characters that cannot be used (control characters, or invisible ones "
    "such as zero-width or direction marks).";
// Also answers a badge request when no news could be read and none is held.
inline constexpr const char* kServer =
    "サーバーでエラーが発生しました。しばらくしてからお試しください。\n"
    "A server error occurred. Please try again later.";
inline constexpr const char* kBadPass =
    "ワンタイムパスワードが正しくないか、有効期限が切れています。\n"
    "The one-time password is wrong or has expired.";
inline constexpr const char* kTooManyTries =
    "試行回数が多すぎます。しばらくしてからお試しください。\n"
    "Too many attempts. Please try again later.";
// When a lookup fails, the store's `busy` gets this text, and a fault other than that or
// `notFound` gets kServer.
inline constexpr const char* kBusy =
    "ただいま混み合っています。しばらくしてからお試しください。\n"
    "The service is busy. Please try again in a moment.";
inline constexpr const char* kTooManyRegistrations =
    "この接続からの登録が多すぎます。しばらくしてからお試しください。\n"
    "Too many registrations from this network. Please try again later.";
inline constexpr const char* kTooManyPasswords =
    "ワンタイムパスワードの発行が多すぎます。しばらくしてからお試しください。\n"
    "Too many one-time passwords were issued. Please try again later.";
inline constexpr const char* kTooManyPlays =
    "記録の送信が多すぎます。しばらくしてからお試しください。\n"
    "Too many plays were sent. Please try again later.";
inline constexpr const char* kTooManyFriendRequests =
    "今日送れる友達申請の数を超えました。\nYou have sent as many friend requests as a day allows.";
inline constexpr const char* kRequestsFull =
    "このプレイヤーは、これ以上友達申請を受け取れません。\n"
    "This player cannot receive more friend requests now.";
// Also the answer to a user ID that is empty or longer than 32 bytes, which is refused without a
// lookup.
inline constexpr const char* kNoPlayer =
    "指定されたIDのプレイヤーが見つかりません。\nNo player has this ID.";
inline constexpr const char* kSelf = "自分自身は指定できません。\nYou cannot choose yourself.";
inline constexpr const char* kAlreadyLinked =
    "このプレイヤーとはすでに友達か、申請中です。\n"
    "You are already friends with this player, or a request is pending.";
inline constexpr const char* kFriendsFull =
    "友達の数が上限に達しています。\nThe friend list is full.";
inline constexpr const char* kNoRequest =
    "このプレイヤーからの友達申請はありません。\nThis player has not sent you a request.";
inline constexpr const char* kNoLink =
    "このプレイヤーとは友達ではなく、申請もありません。\n"
    "You are not linked with this player.";
inline constexpr const char* kBadLevel = "レベルが正しくありません。\nThe level is not valid.";
inline constexpr const char* kBadScore =
    "スコアまたはタイムが正しくありません。\nThe score or the time is not valid.";
// The name must equal the configured one byte for byte. The badge checks it first, the permission
// requests only after the secret ID.
inline constexpr const char* kBadGame = "ゲーム名が正しくありません。\nUnknown game name.";
// The value is compared as text, so "01" or an empty one is refused too.
inline constexpr const char* kBadPermission =
    "通知の設定値が正しくありません。\nThe permission must be 0 or 1.";
// Sent above 512 bytes; a token of exactly 512, or an empty one, passes this check.
inline constexpr const char* kBadToken =
    "デバイストークンが長すぎます。\nThe device token is too long.";
inline constexpr const char* kBadRequest =
    "リクエストの形式が正しくありません。\nThe request is malformed.";
inline constexpr const char* kNotFound = "ページが見つかりません。\nNot found.";
inline constexpr const char* kMethod = "このメソッドは使えません。\nThis method is not allowed.";
inline constexpr const char* kTooLarge = "リクエストが大きすぎます。\nThe request is too large.";

}  // namespace maze::service::msg
