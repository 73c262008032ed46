#!/usr/bin/python3
"""Prints the words in command position of a bash script, one a line,
sorted and once each: the first word of each simple command (after any
NAME=value assignments and redirections, and after exec, command, env,
nohup, setsid, the keywords that start a command, and the script's own
functions that run their arguments, "$@"), also inside $(...) and `...`,
and the name looked up by `command -v NAME` or `type -P NAME`. The
script's functions, here-documents, quoted text and comments are not
commands.

A reading of the text, not bash's own parse: good for finding which
programs a script runs by name, not for running it.
usage: command_words.py SCRIPT
"""
import re
import sys

SEP = "\0sep"  # a token that ends a command
REDIR = "\0redir"  # a redirection: the next word is its target
KEYWORDS = {"then", "do", "else", "elif", "if", "while", "until", "time", "!", "{", "}"}
RESERVED = {"case", "esac", "fi", "done", "in", "for", "function", "select", "coproc",
            "[[", "]]"}
PREFIXES = {"exec", "command", "env", "nohup", "setsid", "builtin"}
LOOKUPS = {("command", "-v"), ("command", "-V"), ("type", "-P"), ("type", "-p"),
           ("hash", "-t")}
HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=")


def without_heredocs(text):
    """The script with the bodies of its here-documents left out."""
    out, ending = [], None
    for line in text.split("\n"):
        if ending is not None:
            if line.lstrip("\t") == ending:
                ending = None
            continue
        out.append(line)
        found = HEREDOC.search(line)
        if found:
            ending = found.group(2)
    return "\n".join(out)


def closing_paren(text, i):
    """The index of the ) that closes the ( before text[i]."""
    depth, quote = 1, None
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\" and quote == '"':
                i += 1
            elif c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "\\":
            i += 1
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return len(text)


def substitution_at(text, i):
    """Whether a $(command substitution) starts at text[i]."""
    return text.startswith("$(", i) and not text.startswith("$((", i)


def substitution(text, i):
    """The tokens of the $(...) at text[i], as a command of its own;
    returns the index of its closing )."""
    end = closing_paren(text, i + 2)
    yield SEP
    yield from tokens(text[i + 2:end])
    yield SEP
    return end


def tokens(text):
    """Words, SEP and REDIR tokens; a quoted word keeps its quotes' text."""
    word, i, n = None, 0, len(text)

    def flush():
        nonlocal word
        if word is not None:
            yield word
        word = None

    while i < n:
        c = text[i]
        if c in " \t\r":
            yield from flush()
        elif c == "\\":
            if text[i + 1:i + 2] != "\n":
                word = (word or "") + text[i + 1:i + 2]
            i += 1
        elif c == "#" and word is None:
            while i < n and text[i] != "\n":
                i += 1
            continue
        elif c == "'":
            end = text.find("'", i + 1)
            end = n if end < 0 else end
            word = (word or "") + "'" + text[i + 1:end]
            i = end
        elif c == '"':
            j, inner = i + 1, ""
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    inner += text[j:j + 2]
                    j += 2
                    continue
                if substitution_at(text, j):
                    yield from flush()
                    j = yield from substitution(text, j)
                    j += 1
                    continue
                inner += text[j]
                j += 1
            word = (word or "") + '"' + inner
            i = j
        elif text.startswith("((", i) and word is None:
            # (( arithmetic )), also of a for loop: no command inside.
            end = closing_paren(text, i + 2)
            end = closing_paren(text, end + 1) if end < n else end
            yield SEP
            i = end
        elif substitution_at(text, i):
            yield from flush()
            i = yield from substitution(text, i)
        elif c == "$":
            # $((...)), ${...}, $name: part of a word, never a command.
            if text.startswith("$((", i):
                end = closing_paren(text, i + 3)
                end = closing_paren(text, end + 1) if end < n else end
            elif text.startswith("${", i):
                end = text.find("}", i)
                end = n if end < 0 else end
            else:
                end = i
            word = (word or "") + text[i:end + 1]
            i = end
        elif c in "<>":
            if word is not None and word.isdigit():
                word = None
            yield from flush()
            if text.startswith("<(", i) or text.startswith(">(", i):
                yield SEP
                i += 1
            else:
                while i + 1 < n and text[i + 1] in "<>&|":
                    i += 1
                yield REDIR
        elif c == "&" and text.startswith("&>", i):
            yield from flush()
            i += 1
            while i + 1 < n and text[i + 1] in ">":
                i += 1
            yield REDIR
        elif c in ";&|()\n`":
            yield from flush()
            yield SEP
        else:
            word = (word or "") + c
        i += 1
    yield from flush()


FUNCTION = re.compile(r"^[ \t]*(?:function[ \t]+)?([A-Za-z_][A-Za-z0-9_-]*)[ \t]*\(\)[ \t]*\{",
                      re.M)


def functions(text):
    """The script's functions: {name: whether it runs its arguments, "$@"
    in its body}. A body ends with its line when it closes there, else at
    the first line that is a lone }."""
    found = {}
    for match in FUNCTION.finditer(text):
        rest = text[match.end():]
        line_end = rest.find("\n")
        first = rest if line_end < 0 else rest[:line_end]
        if first.rstrip().endswith("}"):
            body = first
        else:
            close = re.search(r"^[ \t]*\}[ \t]*$", rest, re.M)
            body = rest if close is None else rest[:close.start()]
        found[match.group(1)] = '"$@"' in body
    return found


def named(token):
    """Whether a token can be a program's name as it stands: not quoted,
    expanded, an option or a pattern."""
    return re.fullmatch(r"[A-Za-z0-9_][A-Za-z0-9_.+-]*|[./][^\s$'\"*?]*", token) is not None


def command_words(text):
    text = without_heredocs(text)
    defined = functions(text)
    prefixes = PREFIXES | {name for name, wraps in defined.items() if wraps}
    words, at_command, previous, redirected = set(), True, None, False
    for token in tokens(text):
        if token == REDIR:
            redirected = True
            continue
        if redirected and token != SEP:
            redirected = False
            continue
        if token == SEP or token in KEYWORDS and at_command:
            at_command, previous, redirected = True, None, False
            continue
        if previous is not None and (previous, token) in LOOKUPS:
            previous = "lookup"
            continue
        if previous == "lookup":
            if named(token):
                words.add(token)
            previous, at_command = None, False
            continue
        if at_command:
            if ASSIGNMENT.match(token) or token.startswith("-") and previous in prefixes:
                continue
            previous = token
            if token in prefixes:
                continue
            if named(token) and token not in RESERVED and token not in defined:
                words.add(token)
            at_command = False
        else:
            previous = token if previous in {"command", "type", "hash"} else None
    return sorted(words)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: command_words.py SCRIPT")
    with open(sys.argv[1], encoding="utf-8") as script:
        for word in command_words(script.read()):
            print(word)


if __name__ == "__main__":
    main()
