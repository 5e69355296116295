#!/usr/bin/env python3
"""Writes ZELK's help pages (help/HTML/*.htm) and the topic tables the help
object searches (src/environment/help/help_topic_tables.cpp) from the rows of
scripts/help_data.py.  The examples of each page are run through zelk (the
program named on the command line) and the page shows the session as zelk
printed it; the build's examples test runs them again and compares.

    python3 scripts/make_help_pages.py build/zelk
"""
import html
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import help_data as D  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "help", "HTML")
PROMPT = "      "


def run_examples(zelk, lines):
    """The session transcript of typed lines, as zelk shows it."""
    if not lines:
        return ""
    marker = "⍝ examples start"
    text = marker + "\n" + "".join(l + "\n" for l in lines)
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/c", XDG_DATA_HOME=home + "/d")
        out = subprocess.run([zelk], input=text.encode(), capture_output=True, env=env,
                             timeout=60).stdout.decode()
    at = out.find(PROMPT + marker + "\n")
    if at < 0:
        raise SystemExit("zelk printed no transcript for: %r" % lines)
    body = out[at + len(PROMPT + marker + "\n"):]
    return body


def page(title, heading, body):
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>%s</title>\n<link rel=\"stylesheet\" href=\"zelk_help.css\">\n</head>\n<body>\n"
            "<p class=\"nav\"><a href=\"ch.htm\">Contents</a> | <a href=\"help_index.htm\">Index</a></p>\n"
            "<h1>%s</h1>\n%s"
            "<p class=\"nav\"><a href=\"ch.htm\">Contents</a> | <a href=\"help_index.htm\">Index</a></p>\n"
            "</body>\n</html>\n") % (html.escape(title), heading, body)


def examples_html(zelk, lines):
    if not lines:
        return ""
    # Typed lines stand in <kbd>, so that the examples test tells them from
    # output that begins with blanks (an error's caret).
    body = run_examples(zelk, lines)
    transcript = (body[:-1] if body.endswith("\n") else body).split("\n")
    typed = iter(lines)
    want = next(typed, None)
    shown = []
    for line in transcript:
        escaped = html.escape(line, quote=False)
        if want is not None and line == PROMPT + want:
            shown.append("<kbd>%s</kbd>" % escaped)
            want = next(typed, None)
        else:
            shown.append(escaped)
    if want is not None:
        raise SystemExit("the transcript lost the typed line %r" % want)
    return "<h2>Examples</h2>\n<pre class=\"example\">%s\n</pre>\n" % "\n".join(shown)


def para(text):
    return "<p>%s</p>\n" % html.escape(text, quote=False)


def numbered(count, first, last, fixed=None):
    """`count` rising topic numbers from `first` to `last`, in steps of 10
    where they fit, else 5."""
    step = 10 if first + 10 * (count - 1) <= last else 5
    if first + step * (count - 1) > last:
        raise SystemExit("no room for %d topics between %d and %d" % (count, first, last))
    nums = [first + step * i for i in range(count)]
    if last is not None and fixed == "end":
        nums = [last - step * (count - 1 - i) for i in range(count)]
    return nums


class Help:
    def __init__(self, zelk):
        self.zelk = zelk
        self.pages = {}      # topic -> html
        self.index = []      # (key shown, topic, description)
        self.contents = {}   # section -> [(topic, title)]

    def add(self, topic, title, heading, body, section, lines=()):
        self.pages[topic] = page(title, heading, body + examples_html(self.zelk, list(lines)))
        self.contents.setdefault(section, []).append((topic, title))

    # --- primitives ---
    def primitives(self):
        rows = []
        for sym, desc, num, mon, dya, text, lines in D.PRIMITIVES:
            topic = num if num.startswith("ch_") else "ch_020_020_" + num
            rows.append((sym, desc, topic))
            self.index.append((sym + " " + desc, topic))
            if text is None:
                continue
            forms = []
            if mon:
                forms.append("Monadic: <b>%s</b>" % html.escape(mon))
            if dya:
                forms.append("Dyadic: <b>%s</b>" % html.escape(dya))
            names = " / ".join(x for x in (mon, dya) if x) or desc
            title = "%s %s" % (sym if sym != "[" else "[ ]", names)
            body = ("<p class=\"glyph\">%s</p>\n<p>%s</p>\n" % (html.escape(sym if sym != "[" else "[ ]"),
                                                               " &nbsp; ".join(forms))) + para(text)
            section = "Primitive functions and operators"
            self.add(topic, title, html.escape(title), body, section, lines)
        return rows

    # --- system names ---
    def system_names(self):
        by_key = {r[0]: r for r in D.SYSTEM_NAMES}
        component = {r[0]: r for r in D.COMPONENT_FILE}
        missing = [k for k in D.SYSTEM_NAME_ORDER if k not in by_key and k not in component]
        if missing or len(D.SYSTEM_NAME_ORDER) != 136:
            raise SystemExit("system names: missing %s, %d rows" % (missing, len(D.SYSTEM_NAME_ORDER)))
        # Topic numbers: the component-file names have their own series; the
        # TC rows share one page, numbered 770; A is 010 and WSSIZE 890.
        plain = [k for k in D.SYSTEM_NAME_ORDER if k not in component and not (k.startswith("TC") and k != "TC")]
        tc = plain.index("TC")
        before = [10, 20] + numbered(tc - 2, 25, 765)
        after = numbered(len(plain) - tc - 1, 780, 890, fixed="end")
        number = dict(zip(plain[:tc], before))
        number["TC"] = 770
        number.update(zip(plain[tc + 1:], after))
        rows = []
        for key in D.SYSTEM_NAME_ORDER:
            if key in component:
                _, desc, num, text, lines = component[key]
                topic = "ch_020_071_" + num
                section = "Component files"
            else:
                _, desc, text, lines = by_key[key]
                topic = "ch_020_070_%03d" % number["TC" if key.startswith("TC") else key]
                section = "System names"
            rows.append((key, desc, topic))
            self.index.append(("⎕" + key + " " + desc, topic))
            if text is None:
                continue
            title = "⎕%s %s" % (key, desc)
            self.add(topic, title, html.escape(title), para(text), section, lines)
        return rows

    def commands(self):
        rows = []
        for key, desc, num, text, lines in D.COMMANDS:
            topic = "ch_020_060_" + num
            rows.append((key, desc, topic))
            self.index.append((")" + key + " " + desc, topic))
            title = ")%s %s" % (key, desc)
            self.add(topic, title, html.escape(title), para(text), "System commands", lines)
        return rows

    def keywords(self):
        topic = "ch_020_010_047"
        rows = [(k, d, topic) for k, d in D.CONTROL_KEYWORDS]
        items = "".join("<tr><td><code>:%s</code></td><td>%s</td></tr>\n" % (k, html.escape(d))
                        for k, d in D.CONTROL_KEYWORDS)
        text = ("Control structures group the lines of a defined function into blocks run "
                "conditionally or repeatedly. Each structure opens with a keyword and closes with its "
                "end keyword (or :END). :IF runs its block when the condition is 1; :ELSEIF and :ELSE "
                "give alternatives; :ANDIF and :ORIF add to a condition. :FOR name :IN values runs its "
                "block once for each value; :WHILE and :REPEAT loop while or until a condition holds; "
                ":SELECT with :CASE and :CASELIST chooses one block by value; :LEAVE ends a loop and "
                ":CONTINUE starts its next round; :RETURN ends the function and :GOTO branches to a label. "
                "The editor indents the blocks for you.")
        body = para(text) + "<table>\n" + items + "</table>\n"
        for k, d in D.CONTROL_KEYWORDS:
            self.index.append((":" + k + " " + d, topic))
        self.add(topic, "Control structures", "Control structures", body, "Control structures")
        return rows

    def windowing(self):
        rows = []
        classes, props, methods, events = [], [], [], []
        shared = {"Window": "Form", "Static": "Label", "Radio": "Option"}
        distinct = [n for n, _ in D.WINDOW_CLASSES if n not in shared]
        cnum = dict(zip(distinct, numbered(len(distinct), 10, 999)))
        for name, desc in D.WINDOW_CLASSES:
            topic = "ch_030_020_%03d" % cnum[shared.get(name, name)]
            classes.append((name, desc or name + " object", topic))
        spelled = lambda n: n.replace("colour", "color") if n not in ("color", "colour") else n
        distinct = []
        for name, _ in D.WINDOW_PROPERTIES:
            if spelled(name) not in distinct:
                distinct.append(spelled(name))
        pnum = dict(zip(distinct, numbered(len(distinct), 10, 9999)))
        for name, desc in D.WINDOW_PROPERTIES:
            d = desc or (name + ("  property" if name == "lowvalues" else " property"))
            props.append((name, d, "ch_030_030_%04d" % pnum[spelled(name)]))
        mnum = numbered(len(D.WINDOW_METHODS), 10, 9999)
        for (name, desc), n in zip(D.WINDOW_METHODS, mnum):
            methods.append((name, desc or name + " method", "ch_030_040_%04d" % n))
        enum = numbered(len(D.WINDOW_EVENTS), 10, 9999)
        bare = {"onConnectRequest", "onReceive", "onDisconnect"}
        for (name, desc), n in zip(D.WINDOW_EVENTS, enum):
            events.append((name, desc or (name if name in bare else name + " callback"), "ch_030_050_%04d" % n))
        kinds = (("Windowing classes", classes, "class"), ("Windowing properties", props, "property"),
                 ("Windowing methods", methods, "method"), ("Windowing events", events, "event"))
        for section, table, kind in kinds:
            seen = {}
            for name, desc, topic in table:
                seen.setdefault(topic, []).append((name, desc))
                self.index.append(("'%s' %s" % (name, desc), topic))
            for topic, names in seen.items():
                title = " / ".join(n for n, _ in names) + " " + kind
                shown = " and ".join("<code>'%s'</code>" % html.escape(n) for n, _ in names)
                text = {
                    "class": "The windowing class %s. Objects of the class are made with ⎕WI 'New'; "
                             "their properties are read and set with ⎕WI, their methods called with ⎕WI "
                             "and their events handled by callbacks named in their on… properties.",
                    "property": "The windowing property %s. Read it with ⎕WI 'NAME' and set it with "
                                "⎕WI 'NAME' value, on the objects whose classes have it.",
                    "method": "The windowing method %s, called through ⎕WI on the objects whose classes "
                              "have it.",
                    "event": "The windowing event %s. Set the property of the same name to the callback "
                             "to run: a text to execute or the name of a function; ⎕WARG, ⎕WSELF and ⎕EV "
                             "describe the event while it runs.",
                }[kind] % shown
                body = para(names[0][1]) + "<p>" + text + "</p>\n"
                self.pages[topic] = page(title, html.escape(title), body)
                self.contents.setdefault(section, []).append((topic, title))
        return classes + props + methods + events

    def environment(self):
        for topic, title, text in D.ENVIRONMENT:
            self.add(topic, title, html.escape(title), para(text), "The environment")

    def contents_page(self):
        order = ["The environment", "Primitive functions and operators", "Control structures",
                 "System names", "Component files", "System commands", "Windowing classes",
                 "Windowing properties", "Windowing methods", "Windowing events"]
        body = para("These pages describe ZELK, its language and its environment. Every page can also be "
                    "found from the index, and the search (Help > Search…) finds pages by the words in them.")
        for section in order:
            body += "<h2>%s</h2>\n<ul class=\"topics\">\n" % html.escape(section)
            for topic, title in self.contents.get(section, []):
                body += "<li><a href=\"%s.htm\">%s</a></li>\n" % (topic, html.escape(title))
            body += "</ul>\n"
        self.pages["ch"] = page("ZELK Help: Contents", "ZELK Help", body)

    def index_page(self):
        entries = sorted(set(self.index), key=lambda e: (e[0].lstrip("⎕):'").lower(), e[0]))
        body = "<ul class=\"index\">\n" + "".join(
            "<li><a href=\"%s.htm\">%s</a></li>\n" % (t, html.escape(k)) for k, t in entries) + "</ul>\n"
        self.pages["help_index"] = page("ZELK Help: Index", "Index", body)


def cpp_string(s):
    out = '"'
    for ch in s:
        if ch in '"\\':
            out += "\\" + ch
        else:
            out += ch
    return out + '"'


def write_tables(sysrows, cmdrows, kwrows, winrows, primrows):
    def table(name, rows):
        body = "".join("    {%s, %s, %s},\n" % (cpp_string(k), cpp_string(d), cpp_string(t))
                       for k, d, t in rows)
        return "constexpr HelpTopicRow %s[] = {\n%s};\n\n" % (name, body)
    prim = "".join("    {U'%s', %s, %s},\n" % ("\\\\" if s == "\\" else ("\\'" if s == "'" else s),
                                                cpp_string(d), cpp_string(t)) for s, d, t in primrows)
    text = ("// The help's topic tables: system names, system commands, control keywords,\n"
            "// windowing names and primitive symbols, each row a key, the description the\n"
            "// properties window shows and the page it leads to.  Written by\n"
            "// scripts/make_help_pages.py from scripts/help_data.py with the pages.\n"
            "#include \"environment/help/help_topics.h\"\n\nnamespace zelk {\n\nnamespace {\n\n"
            + table("kSystemNameRows", sysrows) + table("kCommandRows", cmdrows)
            + table("kControlKeywordRows", kwrows) + table("kWindowingRows", winrows)
            + "constexpr HelpSymbolRow kSymbolRows[] = {\n" + prim + "};\n\n}  // namespace\n\n"
            "const HelpTopicTables& HelpTables() {\n"
            "  static constexpr HelpTopicTables kTables{kSystemNameRows, kCommandRows, kControlKeywordRows,\n"
            "                                           kWindowingRows, kSymbolRows};\n"
            "  return kTables;\n}\n\n}  // namespace zelk\n")
    with open(os.path.join(ROOT, "src", "environment", "help", "help_topic_tables.cpp"), "w") as f:
        f.write(text)


CSS = """body { font-family: sans-serif; max-width: 48em; margin: 1em auto; padding: 0 1em; line-height: 1.4; }
pre, code, .glyph { font-family: "DejaVu Sans Mono", monospace; }
pre.example { background: #f4f4f0; border-left: 3px solid #88a; padding: 0.5em 1em; }
.glyph { font-size: 250%; margin: 0.2em 0; }
.nav { font-size: 90%; }
ul.topics, ul.index { columns: 2; }
"""


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_help_pages.py ZELK")
    h = Help(sys.argv[1])
    h.environment()
    prim = h.primitives()
    kw = h.keywords()
    sysrows = h.system_names()
    cmd = h.commands()
    win = h.windowing()
    h.contents_page()
    h.index_page()
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if name.endswith(".htm"):
            os.remove(os.path.join(OUT, name))
    for topic, text in h.pages.items():
        with open(os.path.join(OUT, topic + ".htm"), "w") as f:
            f.write(text)
    with open(os.path.join(OUT, "zelk_help.css"), "w") as f:
        f.write(CSS)
    write_tables(sysrows, cmd, kw, win, prim)
    print("%d pages" % len(h.pages))


main()
