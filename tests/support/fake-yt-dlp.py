#!/usr/bin/env python3
# A stand-in for yt-dlp in the engine's fast tests (see FakeYtDlp.h, which installs it into a
# tools folder as "yt-dlp"). It answers the command lines the engine uses:
#
#   -j ... -- ADDRESS                  one JSON object: title, duration, thumbnail, uploader
#                                      (and a "formats" list naming the address with `formats=1`)
#   --flat-playlist -J ... -- ADDRESS  a playlist: the file "fake-playlist.json" beside this
#                                      script when there is one, else two short videos
#   ... -o TEMPLATE ... -- ADDRESS     a download (with --continue: a resume)
#   ... -o TEMPLATE ... --load-info-json FILE
#                                      a download from a lookup's answer: the address is the
#                                      answer's "webpage_url" (FILE "-": read from standard input)
#
# What a run does is read from the address, e.g. "http://fake.invalid/ok?title=Song&steps=8":
#   ok     writes the file in `steps` chunks (default 4) of `size` bytes in all (default 4000),
#          one progress line per chunk, `delay` milliseconds apart (default 10), and exits 0;
#   slow   the same, but stalls after `stall` chunks (default 1) until it is signalled, printing
#          its last progress line again every `every` milliseconds (default: `delay`; 0: silent);
#          a run with --continue goes on to the end instead;
#   fail   writes `after` chunks (default 1), prints an error on standard error and exits 1;
#   any other last path segment runs like ok.
# Any mode: `lookup=fail` makes the metadata lookup fail; `lastwords=1` prints one more progress
# line when SIGTERM arrives (output still on its way when a stop comes) before dying of it;
# `progress=0` prints no progress lines; `reused=<mode>` runs a download from the lookup's answer
# in that mode instead (e.g. "ok?formats=1&reused=fail&after=0": the answer's run fails at once,
# the address's run succeeds).
#
# Files: the -o template's "%(title)s" is the title with --restrict-filenames applied, "%(ext)s"
# the --audio-format (with --extract-audio), else the --merge-output-format, else "mp4". While a
# download runs its data sits in "<file>.part", renamed to the file at the end. With --continue an
# existing .part is continued from its size; without, it is started afresh.
#
# Every run appends JSON lines to "yt-dlp-runs.jsonl" beside this script: one "start" line with its
# arguments when it begins and one "end" line when it exits or dies of SIGTERM/SIGINT.

# Only modules built into the interpreter: every run starts a new python3, and json, re and
# urllib would more than double what each start costs.
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LOG = os.path.join(HERE, "yt-dlp-runs.jsonl")
PLAYLIST = os.path.join(HERE, "fake-playlist.json")

ARGS = sys.argv[1:]
RUN = {"pid": os.getpid(), "kind": None, "address": None}


def to_json(value):
    if value is None:
        return "null"
    if value is True or value is False:
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        out = []
        for c in value:
            if c in "\\\"":
                out.append("\\" + c)
            elif ord(c) < 0x20:
                out.append("\\u%04x" % ord(c))
            else:
                out.append(c)
        return '"' + "".join(out) + '"'
    if isinstance(value, dict):
        return "{" + ", ".join(to_json(k) + ": " + to_json(v) for k, v in value.items()) + "}"
    return "[" + ", ".join(to_json(v) for v in value) + "]"


def unquote(text):
    """Percent-decoding of a query value ("+" is a blank)."""
    raw = text.replace("+", " ").encode("utf-8")
    out = bytearray()
    i = 0
    while i < len(raw):
        if raw[i:i + 1] == b"%" and i + 3 <= len(raw):
            try:
                out.append(int(raw[i + 1:i + 3], 16))
                i += 3
                continue
            except ValueError:
                pass
        out.append(raw[i])
        i += 1
    return out.decode("utf-8", "replace")


def split_address(address):
    """The last segment of the address's path and its query values."""
    path, _, query = address.partition("?")
    path = path.partition("#")[0]
    values = {}
    for pair in query.partition("#")[0].split("&"):
        if pair:
            key, _, value = pair.partition("=")
            values[unquote(key)] = unquote(value)
    return path.rstrip("/").rsplit("/", 1)[-1], values


def record(event, **fields):
    line = dict(RUN, event=event, **fields)
    data = (to_json(line) + "\n").encode("utf-8")
    fd = os.open(LOG, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, data)  # one write: lines of runs that overlap never interleave
    finally:
        os.close(fd)


def say(text, stream=1):
    try:
        os.write(stream, (text + "\n").encode("utf-8"))
    except BrokenPipeError:
        pass


LAST_WORDS = []


def on_signal(number, _frame):
    for line in LAST_WORDS:
        say(line)
    record("end", how="signal", signal=number)
    # Die of the signal itself, as the real program does.
    signal.signal(number, signal.SIG_DFL)
    os.kill(os.getpid(), number)
    time.sleep(5)
    os._exit(128 + number)


signal.signal(signal.SIGTERM, on_signal)
signal.signal(signal.SIGINT, on_signal)


def finish(code, **fields):
    record("end", how="exit", code=code, **fields)
    sys.exit(code)


def option(name):
    """The value after the option's last use before "--", or None."""
    value = None
    for i, arg in enumerate(ARGS[:-1]):
        if arg == "--":
            break
        if arg == name:
            value = ARGS[i + 1]
    return value


def has_flag(name):
    return name in ARGS[: ARGS.index("--")] if "--" in ARGS else name in ARGS


def restrict(title):
    """What --restrict-filenames makes of a title (a simplified version)."""
    kept = "".join(c for c in title.replace(" ", "_") if c.isascii() and (c.isalnum() or c in "._-"))
    return kept or "_"


def fill(template, values):
    """The output template with its fields filled in ("%(name)s"; "%%" is "%")."""
    out = []
    i = 0
    while i < len(template):
        c = template[i]
        if c == "%" and template.startswith("%%", i):
            out.append("%")
            i += 2
        elif c == "%" and template.startswith("%(", i) and template.find(")s", i) > 0:
            end = template.find(")s", i)
            out.append(values.get(template[i + 2:end], "NA"))
            i = end + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def progress_line(done, total):
    percent = 100.0 * done / total
    # Each byte written stands for one KiB, so the sizes look like those of a short clip.
    total_mib = total / 1024
    left = (total - done) / 1024
    eta = int(left)
    return "[download] %5.1f%% of %8.2fMiB at %8.2fMiB/s ETA %02d:%02d" % (
        percent, total_mib, 1.0, eta // 60, eta % 60)


def answer_address(path):
    """The "webpage_url" of a lookup's answer, or None."""
    import json  # only here: every other run starts without it
    try:
        if path == "-":  # the answer comes on standard input, as yt-dlp reads "-"
            text = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as answer:
                text = answer.read()
        address = json.loads(text.decode("utf-8")).get("webpage_url")
    except (OSError, ValueError, AttributeError):
        return None
    return address if isinstance(address, str) else None


def main():
    from_answer = (len(ARGS) >= 2 and ARGS[-2] == "--load-info-json" and "--" not in ARGS)
    if from_answer:
        address = answer_address(ARGS[-1])
        if address is None:
            RUN["kind"] = "unknown"
            record("start", args=ARGS)
            say("ERROR: %s is not a lookup's answer" % ARGS[-1], 2)
            finish(1)
    elif "--" not in ARGS or ARGS.index("--") != len(ARGS) - 2:
        RUN["kind"] = "unknown"
        record("start", args=ARGS)
        say("yt-dlp: error: the address must be the one argument after --", 2)
        finish(2)
    else:
        address = ARGS[-1]
    RUN["address"] = address
    mode, query = split_address(address)
    if from_answer and "reused" in query:
        mode = query["reused"]
    title = query.get("title", "Clip")

    if has_flag("-j"):
        RUN["kind"] = "lookup"
        record("start", args=ARGS)
        if query.get("lookup") == "fail":
            say("ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found", 2)
            finish(1)
        answer = {
            "id": restrict(title).lower(),
            "title": title,
            "duration": int(query.get("duration", "65")),
            "thumbnail": "http://fake.invalid/thumbnails/%s.jpg" % restrict(title),
            "uploader": "Fake Uploader",
            "webpage_url": address,
            "extractor": "generic",
        }
        if query.get("formats") == "1":
            answer["formats"] = [{"format_id": "fake", "url": address, "ext": "mp4"}]
        say(to_json(answer))
        finish(0)

    if has_flag("--flat-playlist") and has_flag("-J"):
        RUN["kind"] = "listing"
        record("start", args=ARGS)
        if os.path.exists(PLAYLIST):
            with open(PLAYLIST, "rb") as answer:
                say(answer.read().decode("utf-8").strip())
        else:
            say(to_json({
                "_type": "playlist",
                "id": query.get("list", "PLfake"),
                "title": "Fake Playlist",
                "entries": [
                    {"_type": "url", "id": "one", "title": "One", "duration": 61,
                     "url": "http://fake.invalid/ok?title=One"},
                    {"_type": "url", "id": "two", "title": "Two", "duration": 62,
                     "url": "http://fake.invalid/ok?title=Two"},
                ],
            }))
        finish(0)

    RUN["kind"] = "download"
    template = option("-o")
    if template is None:
        record("start", args=ARGS)
        say("ERROR: no output template", 2)
        finish(2)
    if has_flag("--extract-audio") and option("--audio-format"):
        ext = option("--audio-format")
    else:
        ext = option("--merge-output-format") or "mp4"
    target = fill(template, {"title": restrict(title), "ext": ext})
    part = target + ".part"
    size = max(1, int(query.get("size", "4000")))
    steps = max(1, int(query.get("steps", "4")))
    delay = int(query.get("delay", "10")) / 1000.0
    resuming = has_flag("--continue")
    start = os.path.getsize(part) if resuming and os.path.exists(part) else 0
    record("start", args=ARGS, continuedFrom=start, file=target)

    printed = {"title": title, "thumbnail": "http://fake.invalid/thumbnails/%s.jpg" % restrict(title)}
    options = ARGS[: ARGS.index("--")] if "--" in ARGS else ARGS[:-2]
    for i, arg in enumerate(options):
        if arg == "--print" and i + 1 < len(ARGS):
            say(printed.get(ARGS[i + 1], "NA"))

    if os.path.exists(target):
        say("[download] %s has already been downloaded" % target)
        finish(0, file=target)
    os.makedirs(os.path.dirname(target) or ".", exist_ok=True)

    chunk = max(1, size // steps)
    limit = size
    if mode == "slow" and not resuming:
        limit = min(size - 1, chunk * int(query.get("stall", "1")))
    elif mode == "fail":
        limit = min(size, chunk * int(query.get("after", "1")))

    done = start
    if not resuming and os.path.exists(part):
        os.remove(part)
    while done < limit:
        piece = min(chunk, limit - done)
        with open(part, "ab") as out:
            out.write(b"x" * piece)
        done += piece
        if query.get("lastwords") == "1":
            LAST_WORDS[:] = [progress_line(min(size, done + chunk), size)]
        if query.get("progress") != "0":
            say(progress_line(done, size))
        time.sleep(delay)

    if mode == "fail":
        say("ERROR: [generic] %s: Unable to download video data: HTTP Error 500: Internal Server Error"
            % restrict(title), 2)
        finish(1)
    if mode == "slow" and not resuming:
        every = int(query.get("every", query.get("delay", "10"))) / 1000.0
        while True:  # stalled until a signal ends the run
            if every > 0:
                say(progress_line(done, size))
                time.sleep(every)
            else:
                signal.pause()

    os.replace(part, target)
    finish(0, file=target)


if __name__ == "__main__":
    main()
