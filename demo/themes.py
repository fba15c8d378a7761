"""Word pools for the generated listings of the sample catalogue.

A directory's theme is chosen from words in its name (see theme_for); each theme
says how its files are named and described. Everything here is plain data plus
small builders that draw from a random.Random, so a given seed always gives the
same listing.
"""

PREFIXES = [
    "Turbo", "Quick", "Super", "Power", "Mega", "Hyper", "Ultra", "Smart", "Easy", "Fast",
    "Magic", "Star", "Blue", "Night", "Royal", "Silver", "Golden", "Red", "Swift", "Tiny",
    "Master", "Pro", "Eagle", "Quill", "Marsh", "Comet", "Zen", "Atlas", "Delta", "Omni",
]

EXTRAS = [
    "Shareware.", "Freeware.", "Public domain.", "ASP member.", "Registration $15.",
    "Registration $25.", "Registration $35.", "Requires VGA.", "Requires EGA or VGA.",
    "Needs 640K and a hard disk.", "Needs a 386 or better.", "Works on 8088 and up.",
    "Mouse supported.", "Includes C source.", "Bug fixes over the last release.",
    "New release.", "Runs under DESQview and Windows.", "Network aware.",
    "Uploaded by the author.", "Manual on disk.", "Crippled until registered.",
]

PLATFORM_EXTRAS = {
    "windows": ["Requires Windows 3.1.", "Runs in standard and enhanced mode.",
                "Needs VBRUN300.DLL.", "Windows 3.0 and 3.1."],
    "os/2": ["Requires OS/2 2.0 or later.", "32-bit, uses the Workplace Shell.",
             "Presentation Manager program.", "Runs in an OS/2 full screen session."],
}

# Program themes: the nouns product names are made from, and what such products do.
PROGRAMS = {
    "utilities": (
        ["Disk", "Dir", "File", "Copy", "Sweep", "Find", "Tree", "Menu", "Shell", "Clock",
         "Mem", "Cache", "Boot", "Zip", "Scan", "Key", "Print", "Save", "Tool", "Fix"],
        ["fast file finder that also searches inside archives",
         "directory sorter that keeps your tree in order",
         "undelete and unformat tool for FAT disks",
         "shows free memory, loaded TSRs and interrupt vectors",
         "menu system for the hard disk, with password protection",
         "copies whole diskettes in a single pass",
         "replacement for DIR with colours, sorting and a wide view",
         "disk cache for the 286 and up, uses XMS or EMS",
         "wipes files so that they cannot be recovered",
         "command line editor with history and aliases",
         "archive shell for ZIP, ARJ, LZH and ARC files",
         "virus scanner that checks memory, boot sectors and files",
         "batch file enhancer with menus, colours and boxes",
         "prints text files two pages to a sheet on a laser printer",
         "screen blanker with starfield and clock",
         "keyboard macro recorder that runs as a small TSR",
         "defragments files and directories in place",
         "hard disk park utility for old MFM drives",
         "test suite for RAM, ports and the floppy drives",
         "sets the keyboard repeat rate and NumLock at boot"]),
    "comms": (
        ["Term", "Modem", "Mail", "Link", "Fido", "Node", "Door", "Echo", "Net", "Dial",
         "Zmodem", "Packet", "Tosser", "Board", "Call"],
        ["terminal program with ANSI, VT102 and a dialing directory",
         "host mode for two callers, with file areas and messages",
         "offline mail reader for QWK packets",
         "FidoNet compatible mailer with WaZOO and EMSI",
         "echomail tosser and scanner, fast and small",
         "door game kit: write BBS doors in Pascal or C",
         "caller log analyser with graphs of busy hours",
         "script language for unattended mail runs",
         "Zmodem protocol driver with crash recovery",
         "nodelist compiler for FidoNet style networks",
         "BBS package for up to 32 lines under DESQview",
         "UUCP mail and news gateway for a DOS PC",
         "modem tester that finds the right init string",
         "file echo processor with announcements"]),
    "games": (
        ["Quest", "Blast", "Dungeon", "Chess", "Trek", "Tank", "Golf", "Mine", "Maze", "Castle",
         "Galaxy", "Poker", "Rally", "Space", "Dragon", "Pinball", "Solitaire", "Empire"],
        ["arcade shooter with smooth scrolling and digitised sound",
         "role playing adventure in a world of 40 towns",
         "chess program with an opening book and eight levels",
         "strategy game of space conquest for up to four players",
         "platform game in 256 colours, episode one of three",
         "solitaire collection: Klondike, Canfield, Golf and more",
         "golf on 18 holes with wind and a course editor",
         "maze game for children with a level editor",
         "tank battle for two players on one keyboard",
         "text adventure in the Infocom tradition",
         "flight simulator with three aircraft and a mission builder",
         "puzzle game of falling blocks with a two player mode",
         "casino games: blackjack, roulette, craps and slots",
         "pinball with four tables and high score list",
         "war game of the Pacific theatre, hex map",
         "trivia quiz with 3000 questions in ten subjects"]),
    "programming": (
        ["Code", "Lib", "Pascal", "Basic", "Asm", "Debug", "Make", "Comp", "Lint", "Edit",
         "Class", "Win", "Form", "Tpu", "Link"],
        ["library of 300 routines for screens, windows and menus",
         "C source for a complete text editor",
         "Turbo Pascal units for serial ports and modems",
         "QuickBASIC library for mouse and SVGA graphics",
         "assembler tutorial with examples for TASM and MASM",
         "source code debugger with breakpoints and watches",
         "make utility compatible with the Microsoft one",
         "small C compiler that produces COM files",
         "cross reference and pretty printer for C",
         "B-tree database engine with source",
         "C++ classes for lists, strings and dates",
         "dBASE compatible index library for Clipper",
         "resource editor for dialog boxes",
         "profiler that shows where a program spends its time",
         "tutorial on writing TSRs, with sources"]),
    "graphics": (
        ["Paint", "View", "Draw", "Pix", "Gif", "Pcx", "Ray", "Fract", "Cad", "Font",
         "Anim", "Jpeg", "Image", "Slide", "Render"],
        ["GIF, PCX and BMP viewer for VGA and SVGA cards",
         "paint program with 256 colours, zoom and gradient fills",
         "converts between GIF, PCX, TIFF, BMP and IFF",
         "Mandelbrot and Julia set explorer with colour cycling",
         "ray tracer with scene language and sample scenes",
         "two dimensional CAD program with layers and DXF export",
         "desktop publishing for dot matrix and laser printers",
         "font editor for the EGA and VGA text mode",
         "FLI animation player and maker",
         "JPEG compressor and decompressor",
         "slide show program for GIF pictures with fades",
         "morphing program, makes FLI files",
         "3D modeller with wireframe and shaded views",
         "screen capture TSR, saves as PCX"]),
    "sound": (
        ["Sound", "Mod", "Midi", "Voc", "Wave", "Tracker", "Player", "Beat", "Synth", "Music",
         "Drum", "Speak"],
        ["MOD player for the Sound Blaster, Gravis and the PC speaker",
         "four channel tracker for composing MOD files",
         "MIDI sequencer with 64 tracks and notation",
         "VOC and WAV recorder and editor",
         "Sound Blaster mixer and CD audio player",
         "speech synthesis for the PC speaker",
         "drum machine with 16 patterns and a song mode",
         "converts VOC, WAV, SND and raw samples",
         "music disk of eight tunes with a VGA menu",
         "text to speech reader for the Sound Blaster"]),
    "business": (
        ["Ledger", "Cash", "Calc", "Base", "Word", "Stock", "Label", "Plan", "Tax", "Invoice",
         "Budget", "Form", "Date", "Write", "Check"],
        ["double entry accounting for the small business",
         "spreadsheet with 8192 rows, graphs and macros",
         "flat file database with reports and labels",
         "word processor with spell checker and mail merge",
         "personal finance manager with cheque printing",
         "inventory control with bar code labels",
         "label maker for dot matrix printers",
         "calendar and appointment book with alarms",
         "invoicing and customer accounts",
         "loan and mortgage calculator with amortisation tables",
         "fill-in forms: lease, bill of sale, will",
         "project planner with Gantt and PERT charts",
         "tax estimate worksheets for the current year",
         "address book with phone dialer"]),
    "education": (
        ["Math", "Word", "Map", "Type", "Star", "Chem", "Bio", "Learn", "Quiz", "Spell",
         "Tutor", "Atlas", "Planet", "Note"],
        ["arithmetic drills for grades one to six",
         "algebra tutor that shows every step",
         "world atlas with capitals, flags and facts",
         "typing tutor with lessons and speed tests",
         "planetarium: the night sky from any place and date",
         "periodic table with data on every element",
         "French and Spanish vocabulary trainer",
         "spelling bee game for children",
         "statistics package: regressions, t-tests, charts",
         "music theory trainer for intervals and chords",
         "geography quiz of the fifty states",
         "chemistry equation balancer",
         "human anatomy quiz with pictures"]),
    "home": (
        ["Home", "Family", "Recipe", "Garden", "Ham", "Bible", "Health", "Circuit", "Tree",
         "Hobby", "Lotto", "Train", "Pet"],
        ["home inventory for insurance records",
         "family tree program with GEDCOM import and export",
         "recipe database with 600 recipes and a shopping list",
         "garden planner with planting dates",
         "ham radio logbook with QSL cards",
         "King James Bible with a concordance search",
         "diet and exercise log with charts",
         "circuit simulator for resistor networks",
         "lottery number tracker and wheel generator",
         "model railroad track planner",
         "collection manager for stamps, coins and cards",
         "sports statistics for leagues and teams",
         "weather station logger with graphs"]),
}

EXTENSIONS = ["ZIP"] * 6 + ["ARJ", "LZH", "EXE"]

NAMED_THEMES = [
    ("text", ["text files", "magazine", "mags", "news", "catalog", "bbs list"]),
    ("images", ["gif images", "wallpaper", "bitmaps", "icons", "clip art"]),
    ("music", ["mod music", "midi files", "voc and wav", "wav sounds"]),
    ("games", ["game", "casino", "pinball", "chess", "puzzle", "trivia"]),
    ("programming", ["programming", "sdk", "rexx", "visual basic"]),
    ("comms", ["comm", "bbs", "door", "fido", "qwk", "mail", "internet", "modem", "fax",
               "protocol", "sysop", "network", "lantastic", "netware"]),
    ("graphics", ["graphics", "paint", "fractal", "ray", "cad", "publishing", "font", "anim",
                  "jpeg", "3d"]),
    ("sound", ["sound", "tracker", "speech", "multimedia", "midi", "demo scene"]),
    ("business", ["business", "accounting", "spreadsheet", "database", "word process",
                  "finance", "inventory", "label", "calendar", "legal", "spell", "editors"]),
    ("education", ["education", "typing", "languages", "science", "statistics", "astronomy"]),
    ("home", ["home", "hobby", "genealogy", "cooking", "ham radio", "bible", "medical",
              "electronics"]),
    ("utilities", ["utilit", "disk", "file", "archiv", "virus", "batch", "memory", "keyboard",
                   "printer", "menu", "saver", "desqview", "unix", "emulator", "drivers",
                   "tools", "desktop", "windows", "os/2"]),
]


def theme_for(directory_name):
    """The theme of a directory, from words in its name; "misc" when none fits."""
    lowered = directory_name.lower()
    for theme, words in NAMED_THEMES:
        if any(word in lowered for word in words):
            return theme
    return "misc"


def platform_for(directory_name):
    lowered = directory_name.lower()
    return next((p for p in PLATFORM_EXTRAS if p in lowered), None)


def _version(rng):
    text = f"{rng.randint(1, 5)}.{rng.randint(0, 9)}"
    return text + rng.choice(["", "", "", "a", "b"])


def _extras(rng, platform):
    pool = EXTRAS + PLATFORM_EXTRAS.get(platform, []) * 4
    return [rng.choice(pool) for _ in range(rng.choice([0, 1, 1, 2, 3]))]


def program_entry(rng, theme, platform):
    """(file name stem, extension, size in bytes, description) of a program."""
    if theme == "misc":
        theme = rng.choice(sorted(PROGRAMS))
    nouns, purposes = PROGRAMS[theme]
    prefix, noun, version = rng.choice(PREFIXES), rng.choice(nouns), _version(rng)
    stem = (prefix[:4] + noun[:3]).upper()[:6] + version.replace(".", "")[:2]
    description = " ".join(
        [f"{prefix}{noun} v{version} - {rng.choice(purposes)}."] + _extras(rng, platform))
    size = int(rng.lognormvariate(11.5, 1.0)) + 1200
    return stem, rng.choice(EXTENSIONS), min(size, 4_800_000), description


TEXT_TOPICS = {
    "humor": ["lawyer jokes", "the computer user's dictionary", "top ten excuses of sysops",
              "murphy's laws of programming", "classic one-liners", "engineers' jokes"],
    "computer": ["the history of the IBM PC", "hard disk interleave explained",
                 "modem AT commands", "the 8086 instruction set", "IRQs and DMA channels",
                 "a beginner's guide to BBSing", "how ZIP compression works"],
    "fiction": ["a short story of first contact", "the starship drive FAQ",
                "reviews of 1993's science fiction", "a guide to time travel stories"],
    "government": ["the Bill of Rights", "a guide to the census", "consumer protection laws",
                   "the Freedom of Information Act", "NASA budget hearings"],
    "trivia": ["1001 trivia questions", "world records", "firsts in history",
               "the origins of common words"],
    "general": ["frequently asked questions", "a reading list", "tips and tricks",
                "a glossary", "a collection of essays", "notes from the user group"],
}


EUROPE = ["Germany", "France", "Netherlands", "Belgium", "Sweden", "Norway", "Finland",
          "Denmark", "Italy", "Spain", "Austria", "Switzerland", "Ireland", "Portugal"]


def text_entry(rng, directory_name):
    lowered = directory_name.lower()
    if "bbs list" in lowered and "europe" in lowered:
        country = rng.choice(EUROPE)
        return (f"BBS{country[:5].upper()}", "ZIP", rng.randint(4000, 90000),
                f"List of bulletin boards in {country}, "
                f"{rng.choice(['spring', 'summer', 'autumn', 'winter'])} 1993 edition, "
                f"{rng.randint(20, 400)} boards with speeds and hours.")
    if "bbs list" in lowered:
        area = rng.randint(201, 989)
        return (f"BBS{area}", "ZIP", rng.randint(4000, 90000),
                f"List of bulletin boards in area code {area}, "
                f"{rng.choice(['spring', 'summer', 'autumn', 'winter'])} 1993 edition, "
                f"{rng.randint(20, 400)} boards with speeds and hours.")
    if "mag" in lowered or "news" in lowered:
        issue = rng.randint(1, 60)
        name = rng.choice(["Byte Pile", "Modem Times", "Sysop Weekly", "PC Herald",
                           "Shareware Digest", "The Night Owl"])
        return (name.replace(" ", "")[:5].upper() + f"{issue:03d}", "ZIP",
                rng.randint(20000, 250000),
                f"{name}, issue {issue}: news, reviews and letters.")
    topic_key = next((k for k in TEXT_TOPICS if k[:5] in lowered), "general")
    topic = rng.choice(TEXT_TOPICS[topic_key] + TEXT_TOPICS["general"])
    stem = "".join(w[0] for w in topic.split())[:5].upper() + f"{rng.randint(1, 999):03d}"
    return (stem, rng.choice(["TXT", "TXT", "ZIP"]), rng.randint(2000, 300000),
            f"Text file: {topic}." + (" Updated." if rng.random() < 0.2 else ""))


IMAGE_SUBJECTS = {
    "nature": ["eagle in flight", "waterfall in the rain forest", "mountain lake at dawn",
               "tiger resting", "autumn forest", "desert sunset", "a pod of dolphins",
               "snowy owl", "coral reef", "wolf pack in snow"],
    "space": ["Saturn's rings from Voyager", "the Orion nebula", "shuttle launch at night",
              "Jupiter's red spot", "Earth rise from Apollo 8", "the Moon's south pole",
              "comet Shoemaker-Levy", "Hubble repair mission"],
    "vehicles": ["1957 Chevy Bel Air", "Spitfire Mk IX", "Concorde at take-off",
                 "Formula 1 car in the pits", "steam locomotive 4-8-4", "F-14 Tomcat"],
    "design": ["marble texture", "stained glass window", "abstract swirls", "brick wall",
               "celtic knot border", "oak wood grain", "chrome logo", "tiled carpet"],
}


def image_entry(rng, directory_name):
    lowered = directory_name.lower()
    key = ("space" if "space" in lowered else "vehicles" if "cars" in lowered
           else "nature" if any(w in lowered for w in ["nature", "animal", "landscape"])
           else "design")
    subject = rng.choice(IMAGE_SUBJECTS[key])
    stem = "".join(c for c in subject.upper() if c.isalpha())[:6] + f"{rng.randint(1, 99):02d}"
    if "icons" in lowered:
        return (stem[:5] + "ICO", "ZIP", rng.randint(8000, 120000),
                f"{rng.randint(20, 300)} icons on the theme of {subject}.")
    if "clip art" in lowered:
        return (stem, rng.choice(["PCX", "IMG"]), rng.randint(3000, 60000),
                f"Clip art: {subject}, black and white.")
    if "wallpaper" in lowered or "bitmaps" in lowered:
        return (stem, "BMP", rng.randint(40000, 310000),
                f"Wallpaper: {subject}, 640x480, 256 colours.")
    resolution = rng.choice(["320x200x256", "640x480x256", "800x600x256", "1024x768x256"])
    return stem, "GIF", rng.randint(20000, 700000), f"{subject.capitalize()}, {resolution}."


TUNE_WORDS = ["Cosmic", "Drift", "Neon", "Echo", "Mirage", "Pulse", "Aurora", "Tidal",
              "Velvet", "Storm", "Crystal", "Horizon", "Lunar", "Rhythm", "Shadow"]
STYLES = ["techno", "ambient", "rock", "jazz", "classical", "chiptune", "house", "funk"]
EFFECTS = ["door creak", "thunder clap", "laser blast", "cat meow", "applause",
           "telephone ring", "car horn", "explosion", "modem connect", "dog bark"]


def music_entry(rng, directory_name):
    lowered = directory_name.lower()
    title = f"{rng.choice(TUNE_WORDS)} {rng.choice(TUNE_WORDS)}"
    stem = title.replace(" ", "").upper()[:8]
    if "voc" in lowered or "wav" in lowered:
        effect = rng.choice(EFFECTS)
        stem = effect.replace(" ", "").upper()[:6] + f"{rng.randint(1, 99):02d}"
        return (stem, rng.choice(["VOC", "WAV"]), rng.randint(5000, 400000),
                f"Sound clip: {effect}, {rng.choice(['8', '11', '22'])} kHz mono.")
    if "midi" in lowered:
        return (stem, "MID", rng.randint(3000, 80000),
                f"{title} - General MIDI, {rng.choice(STYLES)}.")
    minutes, seconds = rng.randint(1, 7), rng.randint(0, 59)
    return (stem, "MOD", rng.randint(50000, 1200000),
            f"{title} - {rng.choice([4, 4, 4, 8])} channel MOD, {rng.choice(STYLES)}, "
            f"{minutes}:{seconds:02d}.")


def entry(rng, directory_name):
    """One generated file of a directory: (stem, extension, size, description)."""
    theme = theme_for(directory_name)
    if theme == "text":
        return text_entry(rng, directory_name)
    if theme == "images":
        return image_entry(rng, directory_name)
    if theme == "music":
        return music_entry(rng, directory_name)
    return program_entry(rng, theme, platform_for(directory_name))
