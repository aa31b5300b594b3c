// maze-server: the game's online service, and its news admin command.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "http/admin.h"
#include "http/router.h"
#include "http/server.h"
#include "http/static_files.h"
#include "http/xml.h"
#include "service/clock.h"
#include "service/service.h"
#include "service/text.h"
#include "store/open.h"
#include "store/sqlite_check.h"

namespace {

// Printed through fputs or as a %s argument, so a percent sign in it needs no doubling. The
// defaults named here are copies: that of --port stands in main, that of --db-wait-ms in its
// Bounded constant, and those of the kIntFlags rows in Config. Changing a default means changing
// both places.
constexpr const char* kUsage = R"(usage:
  maze-server [--address A] [--port N] [--db DB] [--game NAME] [--tz ZONE]
              [--threads N] [--sync normal|full] [--list-cache-ms N] [--access-log]
              [--checkpoint-frames N] [--idle-timeout S] [--header-timeout S]
              [--max-connections N] [--max-connections-per-address N] [--admin-address A:PORT]
              [--refusals-before-pause N] [--refusal-pause-ms N] [--refusal-addresses N]
              [--trusted-proxy LIST] [--proxy-protocol] [--web-root DIR [--web-path P]]
              [quota flags below]
  maze-server news add --date "YYYY-MM-DD hh:mm:ss" --comment HTML [--db DB] [--game NAME]
  maze-server news list [--db DB] [--game NAME]
  maze-server news remove ID [--db DB]

  --address   listen address (default 127.0.0.1)
  --port      port; 0 picks a free one (default 8080). The bound port is printed.
  --db        sqlite:FILE or a bare FILE for SQLite (default maze-server.db), or a
              postgresql://USER@HOST:PORT/DBNAME URL (password from PGPASSWORD or ~/.pgpass)
  --game      game name in the ranking and news paths (default maze)
  --tz        time zone of the ranking days and weeks (default Asia/Tokyo)
  --threads   I/O threads (default: one per hardware thread)
  --sync      SQLite: normal: commits survive a crash of the process; full: also a power cut
  --list-cache-ms  longest reuse of a ranking or friend list (default 1000; 0: query every time)
  --checkpoint-frames  SQLite: WAL size in pages past which it is copied back into the database
              and started anew (default 4096); writers hold off at eight times that
  --idle-timeout    seconds a kept-alive connection may wait for its next request (default 30)
  --header-timeout  seconds for a request's header, and again for its body (default 10)
  --max-connections  open connections at most; more are closed at once (default: what the
              descriptor limit leaves room for; 0: no cap)
  --max-connections-per-address  the same per client address, an IPv6 one by its /64
              (default 1024; 0: no cap); a trusted proxy's connections are not capped
  --refusals-before-pause  quota refusals in a row on one connection, or from one client
              address, before it is slowed (default 8)
  --refusal-pause-ms  longest wait before the next request of a connection past that is read,
              or the first of a new connection from such an address: 10 ms, doubling with
              each further refusal (default 1000; 0: no wait)
  --refusal-addresses  client addresses whose refusals in a row are kept for that (default
              4096, the one refused longest ago forgotten first; 0: per connection only)
  --trusted-proxy  comma-separated addresses or prefixes (127.0.0.1,10.0.0.0/8) of proxies
              whose X-Forwarded-For / X-Real-IP name the client for the per-address quotas
              and the access log (default: none; the headers of others are ignored)
  --proxy-protocol  connections from a trusted proxy begin with a PROXY protocol v1 line, which
              names the client of the connection (for proxies that forward TCP)
  --admin-address  listen address of GET /healthz, /readyz and /metrics (default: none);
              port 0 picks a free one, printed before the service's own
  --web-root  a folder of the browser build (build/web/dist) served under --web-path (default
              /play/) by GET and HEAD; its regular files are read whole at start (symbolic
              links are passed over; 64 MiB a file, 256 MiB in all)

  Quotas and limits (0 turns a quota off):
  --registrations-per-hour N   per client address, IPv6 by /64 (default 30)
  --passwords-per-hour N       one-time passwords issued per account (default 10)
  --redeem-tries-per-minute N  one-time password attempts per client address (default 10)
  --redeem-tries-per-bucket-per-minute N  attempts per password bucket, a 2^-20 part of all
                               passwords (default 10)
  --max-open-transfers N       one-time passwords valid at once; more are refused as busy
                               (default 10000)
  --plays-per-minute N         plays per account (default 20)
  --friend-requests-per-day N  per account (default 100)
  --max-friends N              confirmed friends plus own requests per player (default 200)
  --max-pending-requests N     requests waiting for a player's answer (default 50)
  --kdf-threads N              threads deriving password keys (default 2)
  --kdf-queue N                derivations waiting before requests are refused (default 32)
  --quota-flush-ms N           how often the quotas' counts are written and the other
                               processes' read; quotas are shared by the processes on one
                               database (default 250)

  Database work (never on the I/O threads):
  --db-threads N               threads for requests that read (default 8)
  --db-write-threads N         threads for requests that write (default 4)
  --db-queue N                 requests waiting for each before they are refused as busy
                               (default 512)
  --db-wait-ms N               longest wait in those queues, and of a play for its batch, before
                               the request is refused as busy (default 5000)
  --writer-priority-boost N    nice levels the play writer runs above the other threads, where
                               the process may raise it (default 5; 0: level with them)
  --lock-timeout-ms N          longest wait for a lock another process holds: SQLite's write
                               lock, PostgreSQL's lock_timeout (default 2000)
  --statement-timeout-ms N     PostgreSQL: statement_timeout, and a second more for a server that
                               does not answer at all; also bounds connecting (default 5000)
  --purge-every-ms N           deleting expired transfers and quota counts (default 60000)
  --purge-batch N              rows of each deleted in one transaction (default 1000)
  --friend-cache-players N     players whose friend lists and rankings are kept (default 50000)
  --friend-cache-mb N          bytes of those replies kept, in MiB (default 128)
)";

// Ties a flag to an int field of Config through a pointer to member, so that one loop in main can
// parse, check and store each row. Both bounds are inclusive.
struct IntFlag {
  const char* name;
  int maze::service::Config::*field;
  int min, max;
};

// A new row also needs an entry in main's checkKnown list, or the flag is refused as unknown
// before this table is read. The thread counts start at 1, whereas the hourly, per-minute and
// daily quotas may be 0, which turns them off.
constexpr IntFlag kIntFlags[] = {
    {"--registrations-per-hour", &maze::service::Config::registrationsPerHour, 0, 1000000},
    {"--passwords-per-hour", &maze::service::Config::passwordsPerHour, 0, 1000000},
    {"--redeem-tries-per-minute", &maze::service::Config::redeemTriesPerMinute, 0, 1000000},
    {"--redeem-tries-per-bucket-per-minute", &maze::service::Config::redeemTriesPerBucketPerMinute,
     0, 1000000},
    {"--max-open-transfers", &maze::service::Config::maxOpenTransfers, 0, 100000000},
    {"--plays-per-minute", &maze::service::Config::playsPerMinute, 0, 1000000},
    {"--friend-requests-per-day", &maze::service::Config::friendRequestsPerDay, 0, 1000000},
    {"--max-friends", &maze::service::Config::maxFriendLinks, 1, 100000},
    {"--max-pending-requests", &maze::service::Config::maxPendingRequests, 1, 100000},
    {"--kdf-threads", &maze::service::Config::kdfThreads, 1, 256},
    {"--kdf-queue", &maze::service::Config::kdfQueue, 0, 100000},
    {"--db-threads", &maze::service::Config::dbReaders, 1, 1024},
    {"--db-write-threads", &maze::service::Config::dbWriters, 1, 1024},
    {"--db-queue", &maze::service::Config::dbQueue, 0, 1000000},
    {"--purge-batch", &maze::service::Config::purgeBatch, 1, 1000000},
    {"--friend-cache-players", &maze::service::Config::friendCachePlayers, 1, 10000000},
};

// Flags that are not fields of the service's configuration; checked to lie within bounds.
struct Bounded {
  // Unlike an IntFlag, it carries its own fallback, and main puts the result in a local 64-bit
  // variable, from which it is converted or handed to the store's options.
  const char* name;
  std::int64_t fallback, min, max;
};

constexpr Bounded kDbWaitMs{"--db-wait-ms", 5000, 1, 600000};
constexpr Bounded kLockTimeoutMs{"--lock-timeout-ms", 2000, 1, 600000};
constexpr Bounded kStatementTimeoutMs{"--statement-timeout-ms", 5000, 100, 3600000};
constexpr Bounded kPurgeEveryMs{"--purge-every-ms", 60000, 0, 86400000};
// In MiB. main shifts it left by 20 to get bytes, so the maximum of 1048576 becomes 2^40, which
// still fits in 64 bits.
constexpr Bounded kFriendCacheMb{"--friend-cache-mb", 128, 0, 1 << 20};
constexpr Bounded kWriterBoost{"--writer-priority-boost", 5, 0, 19};

// The command line split up but not yet judged. A repeated option overwrites the earlier one, so
// the last wins. `ok` turns false when the final argument is an option lacking its value.
struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  bool ok = true;
};

// Reads argv from index `from`: what does not begin with two dashes is positional, the rest are
// options, written --name=value or --name value. For example, --port 80 --access-log x gives the
// port as 80, the flag as 1 and x as positional. Names are left to checkKnown.
Args parseArgs(int argc, char** argv, int from) {
  // Options that take no value. One missing from this list would swallow the argument after it, or
  // fail for want of a value at the end of the line.
  static const char* kFlags[] = {"--access-log", "--proxy-protocol"};
  Args a;
  for (int i = from; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      a.positional.push_back(arg);
      continue;
    }
    // The first equals sign splits, so --comment=a=b keeps a=b as the value.
    if (auto eq = arg.find('='); eq != std::string::npos) {
      a.options[arg.substr(0, eq)] = arg.substr(eq + 1);
      continue;
    }
    bool isFlag = false;
    for (const char* f : kFlags) isFlag = isFlag || arg == f;
    if (isFlag || arg == "--help") {
      a.options[arg] = std::string(1, '1');  // not a literal: GCC 12 warns falsely on it
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like, so a value may itself begin with two
      // dashes; the increment keeps it from being read again as an option.
      a.options[arg] = argv[++i];
    } else {
      std::fprintf(stderr, "maze-server: %s needs a value\n", arg.c_str());
      a.ok = false;
    }
  }
  return a;
}

// An option given with an empty value yields that empty string, not the fallback. The result is a
// copy, so a temporary can be passed as the fallback.
std::string opt(const Args& a, const std::string& name, const std::string& fallback) {
  auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// Runs before the values are read, so a misspelt flag stops the program instead of silently
// leaving a default in force. The map is sorted, so of several unknown options the first in that
// order is reported, not the first typed.
bool checkKnown(const Args& a, std::initializer_list<const char*> known) {
  for (const auto& [k, v] : a.options) {
    bool found = false;
    for (const char* n : known) found = found || k == n;
    if (!found) {
      std::fprintf(stderr, "maze-server: unknown option %s\n%s", k.c_str(), kUsage);
      return false;
    }
  }
  return true;
}

// Runs one news verb directly on the store, without the service or the HTTP server. Returns 0 on
// success, 2 when the command line is at fault, and 1 when the store cannot be opened or does not
// carry out the work.
int newsCommand(int argc, char** argv) {
  Args a = parseArgs(argc, argv, 2);
  if (!a.ok || a.positional.empty() ||
      !checkKnown(a, {"--db", "--game", "--date", "--comment", "--help"})) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  maze::store::StoreSpec spec;
  if (!maze::store::parseStoreSpec(opt(a, "--db", "maze-server.db"), spec)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  auto opened = maze::store::openStore(spec, {}, error);
  if (!opened) {
    std::fprintf(stderr, "maze-server: %s: %s\n", maze::store::describe(spec).c_str(),
                 error.c_str());
    return 1;
  }
  maze::store::Store& store = *opened;
  const std::string game = opt(a, "--game", "maze");
  const std::string& verb = a.positional[0];
  if (verb == "add") {
    std::string date = opt(a, "--date", ""), comment = opt(a, "--comment", "");
    if (!maze::service::isNewsDate(date)) {
      std::fprintf(stderr, "maze-server: --date must be \"YYYY-MM-DD hh:mm:ss\"\n");
      return 2;
    }
    // Bytes that are not UTF-8 would turn into U+FFFD in appendEscaped when renderNews writes the
    // item, so they are refused on entry.
    if (comment.empty() || !maze::service::validUtf8(comment)) {
      std::fprintf(stderr, "maze-server: --comment must be non-empty UTF-8\n");
      return 2;
    }
    // Filled in by addNews and printed, since news remove asks for this number.
    std::int64_t id = 0;
    if (store.addNews(game, date, comment, id) != maze::store::Err::none) return 1;
    std::printf("%lld\n", static_cast<long long>(id));
    return 0;
  }
  if (verb == "list") {
    std::vector<maze::store::NewsItem> items;
    if (store.listNews(game, items) != maze::store::Err::none) return 1;
    for (const auto& n : items)
      std::printf("%lld\t%s\t%s\n", static_cast<long long>(n.id), n.date.c_str(),
                  n.comment.c_str());
    return 0;
  }
  // Wants exactly one ID: with none, or more than one, control falls through to the usage text.
  if (verb == "remove" && a.positional.size() == 2) {
    std::int64_t id;
    if (!maze::service::parseDecimal(a.positional[1], id)) {
      std::fprintf(stderr, "maze-server: not a news id: %s\n", a.positional[1].c_str());
      return 2;
    }
    auto e = store.removeNews(id);
    if (e == maze::store::Err::notFound) {
      std::fprintf(stderr, "maze-server: no news item %lld\n", static_cast<long long>(id));
      return 1;
    }
    return e == maze::store::Err::none ? 0 : 1;
  }
  std::fputs(kUsage, stderr);
  return 2;
}

// Raises the descriptor limit to the hard one; the soft limit in force afterwards.
std::int64_t raiseDescriptorLimit() {
  rlimit rl{};
  // If the limit cannot be read, 1024 is assumed, so that main can still work out its connection
  // cap.
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit raised = rl;
    raised.rlim_cur = rl.rlim_max;
    // `rl` takes the new value only if the call succeeded, so the result is the limit really in
    // force even when raising it was refused.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
  }
  // RLIM_INFINITY is a marker, not a count; main subtracts from this result, so it gets the finite
  // number 1048576 instead.
  return rl.rlim_cur == RLIM_INFINITY ? std::int64_t{1} << 20 : std::int64_t(rl.rlim_cur);
}

// "A:PORT" or "[V6]:PORT".
bool splitHostPort(const std::string& s, std::string& host, std::int64_t& port) {
  // The last colon marks the port, because an IPv6 host holds colons itself: [::1]:9000 gives host
  // ::1 and port 9000. A leading colon, meaning no host, is refused.
  auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = s.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // `host` has been written by now even if the port turns out bad, so the outputs count only when
  // the result is true.
  return maze::service::parseDecimal(s.substr(colon + 1), port) && port >= 0 && port <= 65535;
}

}  // namespace

// Checks the options, opens the store, builds the service and the HTTP side on top of it, and
// stays in server.run until that returns. Only the web folder's options are checked after the
// store is open. Status 2 means a faulty command line, 1 a failure of the database, the web folder
// or the listener, and 0 a normal stop or --help.
int main(int argc, char** argv) {
  // Split off before parsing, as the news command has its own option list and takes positional
  // arguments, which serving refuses.
  if (argc >= 2 && std::strcmp(argv[1], "news") == 0) return newsCommand(argc, argv);

  Args a = parseArgs(argc, argv, 1);
  if (!a.ok || !a.positional.empty() ||
      !checkKnown(a, {"--address",
                      "--port",
                      "--db",
                      "--game",
                      "--tz",
                      "--threads",
                      "--sync",
                      "--list-cache-ms",
                      "--access-log",
                      "--checkpoint-frames",
                      "--idle-timeout",
                      "--header-timeout",
                      "--max-connections",
                      "--max-connections-per-address",
                      "--refusals-before-pause",
                      "--refusal-pause-ms",
                      "--refusal-addresses",
                      "--admin-address",
                      "--help",
                      "--registrations-per-hour",
                      "--passwords-per-hour",
                      "--redeem-tries-per-minute",
                      "--redeem-tries-per-bucket-per-minute",
                      "--redeem-tries-global-per-minute",
                      "--max-open-transfers",
                      "--quota-flush-ms",
                      "--trusted-proxy",
                      "--proxy-protocol",
                      "--plays-per-minute",
                      "--friend-requests-per-day",
                      "--max-friends",
                      "--max-pending-requests",
                      "--kdf-threads",
                      "--kdf-queue",
                      "--db-threads",
                      "--db-write-threads",
                      "--db-queue",
                      "--db-wait-ms",
                      "--writer-priority-boost",
                      "--lock-timeout-ms",
                      "--statement-timeout-ms",
                      "--purge-every-ms",
                      "--purge-batch",
                      "--friend-cache-players",
                      "--friend-cache-mb",
                      "--web-root",
                      "--web-path"})) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Help that was asked for goes to stdout with status 0, unlike the usage shown on errors. The
  // option check comes first, so an unknown option beside --help is still an error.
  if (a.options.count("--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  maze::http::ServerOptions so;
  so.address = opt(a, "--address", "127.0.0.1");
  std::int64_t port, threads;
  // Each number is compared only after parseDecimal has succeeded; the short-circuiting || keeps
  // an uninitialised variable from being read. The upper limits make the narrowing casts below
  // exact.
  if (!maze::service::parseDecimal(opt(a, "--port", "8080"), port) || port < 0 || port > 65535 ||
      !maze::service::parseDecimal(opt(a, "--threads", "0"), threads) || threads < 0 ||
      threads > 1024) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  so.port = static_cast<unsigned short>(port);
  so.threads = static_cast<int>(threads);
  so.accessLog = a.options.count("--access-log") > 0;
  // Must come before the next block of options, because the default for --max-connections is
  // computed from the raised limit.
  const std::int64_t descriptors = raiseDescriptorLimit();
  // Room for the database connections (two descriptors each, one per thread and a few more),
  // the listeners and what the libraries open.
  const std::int64_t reserve =
      64 + 4 * (threads > 0 ? threads : std::thread::hardware_concurrency());
  // The default connection cap is the descriptor limit less the reserve. With a limit of 1024 and
  // --threads 8 the reserve is 64 + 4 * 8 = 96, which leaves 928. The floor of 16 matters under a
  // tight limit, where the difference could be 0, which means no cap, or negative, which would be
  // refused as bad input. adminPort starts at 0 because it is read even without --admin-address.
  std::int64_t idle, header, maxConn, maxPerAddress, refusalsFree, refusalPause, refusalAddresses,
      adminPort = 0;
  if (!maze::service::parseDecimal(opt(a, "--idle-timeout", "30"), idle) || idle < 1 ||
      idle > 3600 || !maze::service::parseDecimal(opt(a, "--header-timeout", "10"), header) ||
      header < 1 || header > 3600 ||
      !maze::service::parseDecimal(
          opt(a, "--max-connections",
              std::to_string(std::max<std::int64_t>(16, descriptors - reserve))),
          maxConn) ||
      maxConn < 0 ||
      !maze::service::parseDecimal(opt(a, "--max-connections-per-address", "1024"),
                                   maxPerAddress) ||
      maxPerAddress < 0 ||
      !maze::service::parseDecimal(opt(a, "--refusals-before-pause", "8"), refusalsFree) ||
      refusalsFree < 0 || refusalsFree > 1000000 ||
      !maze::service::parseDecimal(opt(a, "--refusal-pause-ms", "1000"), refusalPause) ||
      refusalPause < 0 || refusalPause > 60000 ||
      !maze::service::parseDecimal(opt(a, "--refusal-addresses", "4096"), refusalAddresses) ||
      refusalAddresses < 0 || refusalAddresses > 10000000 ||
      (a.options.count("--admin-address") &&
       !splitHostPort(opt(a, "--admin-address", ""), so.adminAddress, adminPort))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  so.idleSeconds = int(idle);
  so.headerSeconds = int(header);
  // Negative numbers were refused above, so the conversion to unsigned cannot wrap round to a huge
  // cap.
  so.maxConnections = std::size_t(maxConn);
  so.maxConnectionsPerAddress = std::size_t(maxPerAddress);
  so.refusalsBeforePause = int(refusalsFree);
  so.refusalPauseMs = int(refusalPause);
  so.refusalStreakAddresses = std::size_t(refusalAddresses);
  so.adminPort = static_cast<unsigned short>(adminPort);

  maze::service::Config config;
  config.game = opt(a, "--game", "maze");
  std::int64_t cacheMs;
  if (!maze::service::parseDecimal(opt(a, "--list-cache-ms", "1000"), cacheMs) || cacheMs < 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  config.worldListCacheMs = cacheMs;
  std::int64_t flushMs;
  if (!maze::service::parseDecimal(opt(a, "--quota-flush-ms", "250"), flushMs) || flushMs < 1 ||
      flushMs > 60000) {
    std::fprintf(stderr, "maze-server: --quota-flush-ms must be a number from 1 to 60000\n");
    return 2;
  }
  config.quotaFlushMs = flushMs;
  if (a.options.count("--redeem-tries-global-per-minute"))
    // Kept so that older start-up lines still start the service.
    std::fprintf(stderr,
                 "maze-server: --redeem-tries-global-per-minute is no longer used: attempts are "
                 "limited per address and per password bucket, so that a flood cannot lock an "
                 "owner out\n");
  so.proxyProtocol = a.options.count("--proxy-protocol") > 0;
  if (std::string problem; !so.trustedProxies.parse(opt(a, "--trusted-proxy", ""), problem)) {
    std::fprintf(stderr, "maze-server: --trusted-proxy: %s\n", problem.c_str());
    return 2;
  }
  // By the usage text the PROXY line comes from trusted proxies, so without a list of them the
  // switch would apply to no connection; the start fails rather than ignoring it.
  if (so.proxyProtocol && so.trustedProxies.empty()) {
    std::fprintf(stderr, "maze-server: --proxy-protocol needs --trusted-proxy\n");
    return 2;
  }
  // A flag that was not given is passed over, which leaves Config's own default in place. The
  // value is written only after the range check, so the cast to int cannot overflow.
  for (const IntFlag& f : kIntFlags) {
    auto it = a.options.find(f.name);
    if (it == a.options.end()) continue;
    std::int64_t v;
    if (!maze::service::parseDecimal(it->second, v) || v < f.min || v > f.max) {
      std::fprintf(stderr, "maze-server: %s must be a number from %d to %d\n", f.name, f.min,
                   f.max);
      return 2;
    }
    config.*f.field = static_cast<int>(v);
  }
  std::int64_t dbWaitMs, lockTimeoutMs, statementTimeoutMs, purgeEveryMs, friendCacheMb,
      writerBoost;
  // Pairs each Bounded with the variable that receives it. The loop copies the pairs, but they
  // hold pointers, so writing through `out` reaches the locals above. The fallback is turned into
  // text and parsed like typed input, so one path checks both and each variable is set when the
  // loop ends.
  for (auto [flag, out] :
       {std::pair{&kDbWaitMs, &dbWaitMs}, std::pair{&kLockTimeoutMs, &lockTimeoutMs},
        std::pair{&kStatementTimeoutMs, &statementTimeoutMs},
        std::pair{&kPurgeEveryMs, &purgeEveryMs}, std::pair{&kFriendCacheMb, &friendCacheMb},
        std::pair{&kWriterBoost, &writerBoost}}) {
    if (!maze::service::parseDecimal(opt(a, flag->name, std::to_string(flag->fallback)), *out) ||
        *out < flag->min || *out > flag->max) {
      std::fprintf(stderr, "maze-server: %s must be a number from %lld to %lld\n", flag->name,
                   static_cast<long long>(flag->min), static_cast<long long>(flag->max));
      return 2;
    }
  }
  config.dbWaitMs = dbWaitMs;
  config.purgeEveryMs = purgeEveryMs;
  config.friendCacheBytes = friendCacheMb << 20;
  // The name becomes part of URL paths, where these characters have a meaning of their own: a/b
  // would add a path segment and a?b would start a query.
  if (config.game.empty() || config.game.find_first_of("/?#%") != std::string::npos) {
    std::fprintf(stderr, "maze-server: bad game name\n");
    return 2;
  }
  const std::string tz = opt(a, "--tz", "Asia/Tokyo");
  // Sets the zone for the whole process, so it happens before the store, the service and the
  // server exist.
  if (!maze::service::useProcessZone(tz)) {
    std::fprintf(stderr, "maze-server: unknown time zone %s\n", tz.c_str());
    return 2;
  }
  maze::store::SqliteOptions sqo;
  sqo.synchronous = opt(a, "--sync", "normal");
  std::int64_t checkpointFrames;
  // The range ends at 16777216 (1 << 24), so the later cast to int is exact. --sync was stored
  // unchecked just above; only normal and full get past this test.
  if (!maze::service::parseDecimal(opt(a, "--checkpoint-frames", "4096"), checkpointFrames) ||
      checkpointFrames < 1 || checkpointFrames > 1 << 24 ||
      (sqo.synchronous != "normal" && sqo.synchronous != "full")) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  sqo.checkpointFrames = static_cast<int>(checkpointFrames);
  sqo.lockTimeoutMs = static_cast<int>(lockTimeoutMs);
  sqo.writer.maxWait = std::chrono::milliseconds(dbWaitMs);
  sqo.writer.priorityBoost = static_cast<int>(writerBoost);
  maze::store::PgOptions pgo;
  pgo.statementTimeoutMs = static_cast<int>(statementTimeoutMs);
  // Connecting has no flag of its own; the statement timeout bounds it too.
  pgo.connectTimeoutMs = static_cast<int>(statementTimeoutMs);
  pgo.lockTimeoutMs = static_cast<int>(lockTimeoutMs);
  // Copied only after maxWait and priorityBoost are set above, so both kinds of database get the
  // same play writer settings; placed higher, it would hand over the defaults.
  pgo.writer = sqo.writer;

  maze::store::StoreSpec spec;
  if (!maze::store::parseStoreSpec(opt(a, "--db", "maze-server.db"), spec)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A SQLite database is examined before openStore touches it, so an unfit one ends the start with
  // its own message. PostgreSQL targets skip this step.
  if (spec.kind == maze::store::StoreKind::sqlite) {
    std::string problem;
    if (!maze::store::checkSqliteDatabase(spec.target, problem)) {
      std::fprintf(stderr, "maze-server: %s: %s\n", spec.target.c_str(), problem.c_str());
      return 1;
    }
  }
  std::string error;
  auto opened = maze::store::openStore(spec, sqo, pgo, error);
  if (!opened) {
    std::fprintf(stderr, "maze-server: %s: %s\n", maze::store::describe(spec).c_str(),
                 error.c_str());
    return 1;
  }
  // From here on the objects are declared in order of dependence, the store first and the server
  // last. C++ destroys them in reverse, so the server goes before what it was built from. Keep a
  // new object below those it refers to.
  maze::store::Store& store = *opened;
  maze::service::SystemClock clock;
  maze::service::ProcessZone zone;
  maze::service::Service service(store, clock, zone, config, maze::http::renderNews,
                                 maze::http::renderReply);
  maze::http::Router router(service);
  maze::http::AdminHandler admin(store, maze::ops::registry());
  maze::http::StaticFiles web;
  if (a.options.count("--web-root")) {
    const std::string webPath = opt(a, "--web-path", "/play/");
    // A folder laid over paths that the router answers itself would put two handlers on one
    // address, so the start is refused.
    if (router.owns(webPath)) {
      std::fprintf(stderr, "maze-server: --web-path %s lies over the service's own paths\n",
                   webPath.c_str());
      return 2;
    }
    if (!web.load(opt(a, "--web-root", ""), webPath, error)) {
      std::fprintf(stderr, "maze-server: --web-root: %s\n", error.c_str());
      return 1;
    }
    // The options keep a pointer, so `web` has to outlive the server; it does, being declared
    // before it.
    so.staticFiles = &web;
    std::printf("maze-server serving %zu files of %s under %s\n", web.files(),
                opt(a, "--web-root", "").c_str(), webPath.c_str());
  } else if (a.options.count("--web-path")) {
    std::fprintf(stderr, "maze-server: --web-path needs --web-root\n");
    return 2;
  }
  maze::http::Server server(router, so, &admin);
  // Comes before the ports are printed, because with port 0 the number is known only after
  // binding.
  if (!server.listen(error)) {
    std::fprintf(stderr, "maze-server: %s\n", error.c_str());
    return 1;
  }
  if (!so.adminAddress.empty())
    std::printf("maze-server admin listening on %s:%u\n", so.adminAddress.c_str(),
                server.adminPort());
  std::printf("maze-server listening on %s:%u\n", so.address.c_str(), server.port());
  // Into a pipe, stdout is normally fully buffered, and run() blocks, so without the flush a
  // parent process waiting for the port might not see it until the server stops.
  std::fflush(stdout);
  // Started only once listening has succeeded, so the early returns above never leave it running.
  service.startQuotaFlush();
  server.run();
  // Plays and derivations still queued answer into the server's connections: finish them
  // while those exist.
  service.stopWork();
  store.stopPlayWriter();
  std::fprintf(stderr, "maze-server: stopped\n");
  return 0;
}
