#!/usr/bin/env python3
"""Writes the golden bulletins from the line layouts, independently of the
program: each line is spelled out byte by byte as the bulletin must hold it.
Run it from this directory; the files it writes are checked in."""

ESC = b"\x1b"
RED, BBLUE, BCYAN = ESC + b"[0;31m", ESC + b"[1;34m", ESC + b"[1;36m"
BWHITE, WHITE, CYAN, BLUE = ESC + b"[1;37m", ESC + b"[0;37m", ESC + b"[0;36m", ESC + b"[0;34m"
V, H = b"\xba", b"\xcd"
TITLE = b"KVB Development -- TORVA V1.00"

CLEAR = ESC + b"[0m" + ESC + b"[2J" + ESC + b"[2;1H"
TOP = b" " * 5 + RED + b"\xc9" + H * 19 + b" " + TITLE + b" " + H * 19 + b"\xbb"
EMPTY = RED + b" " * 5 + V + b" " * 70 + V
BOTTOM = RED + b" " * 5 + b"\xc8" + H * 70 + b"\xbc" + ESC + b"[0m"
OPEN = b" " * 5 + V + b" " * 5


def total(n):
    s = f"{n:,}"
    return s.rjust(7).encode()


def area(n):
    return (f"{n:,}" if n < 10000 else str(n)).rjust(5).encode()


def pair(label1, v1, label2, v2):
    return (OPEN + BBLUE + label1 + b" " + BCYAN + total(v1) + b" " * 6 + BBLUE + label2 + b" "
            + BCYAN + total(v2) + RED + b" " * 5 + V)


def daily(date_text, month_name, times, today, month, codes):
    lines = [b"@!"] if codes else []
    lines += [CLEAR, TOP, EMPTY,
              OPEN + BBLUE + b"Daily Echo/Net mail Activity for " + BCYAN + date_text
              + b" " * 11 + BBLUE + b" " * 10 + RED + V,
              OPEN + BBLUE + b"Last Recieved Time: " + BCYAN + times[0] + b" " * 5 + BBLUE
              + b"Last Sent Time    : " + BCYAN + times[1] + RED + b" " * 4 + V,
              pair(b"Messages Recieved :", today[0], b"Messages Sent     :", today[1]),
              pair(b"Duplicates Killed :", today[2], b"Bad Pkts Recieved :", today[3]),
              EMPTY,
              OPEN + BBLUE + b"Monthly Echo/Net mail Activity for " + BCYAN
              + month_name.ljust(10) + RED + b" " * 20 + V,
              pair(b"Messages Recieved :", month[0], b"Messages Sent     :", month[1]),
              pair(b"Duplicates Killed :", month[2], b"Bad Pkts Recieved :", month[3]),
              EMPTY, BOTTOM]
    if codes:
        lines.append(b"@9")
    return b"".join(line.rstrip(b" ") + b"\r\n" for line in lines)


def monthly(rows, codes, breaks=()):
    lines = [b"@8 @7 @!"] if codes else []
    lines += [CLEAR, TOP,
              b" " * 5 + V + b"  " + BWHITE + b" " * 16 + b"Rcvd   Rcvd   Sent   Sent " + RED
              + b" " * 26 + V,
              b" " * 5 + V + b"  " + BWHITE + b"Echo Tag" + b" " * 8
              + b"Today  Month  Today  Month  Echo Description  " + RED + b" " * 6 + V,
              EMPTY]
    for i, (tag, counts, description) in enumerate(rows):
        if i in breaks:
            lines.append(b"@9")
        lines.append(b" " * 5 + RED + V + b"  " + WHITE + tag.ljust(15) + b" "
                     + BCYAN + area(counts[0]) + b"  " + CYAN + area(counts[1]) + b"  "
                     + BBLUE + area(counts[2]) + b"  " + BLUE + area(counts[3])
                     + WHITE + description[:25].ljust(25) + RED + b" " + V)
    lines += [EMPTY, BOTTOM, b""]
    if codes:
        lines.append(b"@9")
    return b"".join(line.rstrip(b" ") + b"\r\n" for line in lines)


# The twins of a bulletin, from its bytes: for a terminal without ANSI every
# escape sequence goes and the frame's glyphs become ASCII; for a UTF-8 terminal
# every byte is its CP437 character. The bulletins hold no other glyph.
FRAME_ASCII = {0xC9: b"+", 0xBB: b"+", 0xC8: b"+", 0xBC: b"+", 0xCD: b"=", 0xBA: b"|"}


def ascii_twin(ans):
    import re
    lines = ans.split(b"\r\n")[:-1]
    out = b""
    for line in lines:
        line = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", line)
        line = b"".join(FRAME_ASCII.get(c, bytes([c])) for c in line)
        assert all(32 <= c < 127 for c in line)
        out += line.rstrip(b" ") + b"\r\n"
    return out


def utf8_twin(ans):
    return ans.decode("cp437").encode("utf-8")


if __name__ == "__main__":
    with open("daily_example.ans", "wb") as f:
        f.write(daily(b" 5 Jan 1995", b"January", (b"23:15:02", b"23:14:40"),
                      (123, 45, 2, 0), (1234, 567, 12, 1), codes=True))
    with open("monthly_example.ans", "wb") as f:
        f.write(monthly([(b"LOCAL.CHAT", (3, 45, 1, 12), b"Local chat for users of the board"),
                         (b"NET.DEV", (0, 7, 0, 2), b"Network developers"),
                         (b"SYSOP.TALK", (12, 12345, 4, 1098), b"Sysop talk")], codes=True))
    with open("daily_empty.ans", "wb") as f:
        f.write(daily(b"22 Dec 2026", b"December", (b" " * 8, b" " * 8),
                      (0, 0, 0, 0), (0, 0, 0, 0), codes=False))
    with open("monthly_empty.ans", "wb") as f:
        f.write(monthly([], codes=False))
    for name in ("daily_example", "monthly_example"):
        with open(name + ".ans", "rb") as f:
            ans = f.read()
        with open(name + ".asc", "wb") as f:
            f.write(ascii_twin(ans))
        with open(name + ".utf8.ans", "wb") as f:
            f.write(utf8_twin(ans))
