from .errors import ScenarioError
"""The keys a scenario names, and tmux's names for them."""


# The keys a scenario names (in any case), with tmux's names for them.
KEYS = {"Enter": "Enter", "Tab": "Tab", "Space": "Space", "Escape": "Escape", "Backspace": "BSpace",
        "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right", "Home": "Home", "End": "End",
        "PageUp": "PPage", "PageDown": "NPage", "Insert": "IC", "Delete": "DC",
        **{f"F{n}": f"F{n}" for n in range(1, 13)}}
KEY_NAMES = {name.lower(): tmux for name, tmux in KEYS.items()}
MODIFIERS = {"ctrl": "C-", "alt": "M-", "shift": "S-"}


def key_for_tmux(word: str, where: str) -> str:
    """A key as the scenario names it (x, Enter, Ctrl+C, Shift+Tab, Alt+F4) as tmux names it;
    a plain character comes back as itself, to be typed literally."""
    if len(word) == 1:
        return word
    *mods, base = word.split("+") if "+" in word[:-1] else [word]
    prefix = ""
    for m in mods:
        if m.lower() not in MODIFIERS:
            raise ScenarioError(f"{where}: unknown modifier {m!r} in {word!r} (Ctrl, Alt, Shift)")
        prefix += MODIFIERS[m.lower()]
    if len(base) == 1:
        if prefix == "S-":
            return base.upper()
        return prefix + base.lower() if prefix.startswith("C-") else prefix + base
    name = KEY_NAMES.get(base.lower())
    if name is None:
        raise ScenarioError(f"{where}: unknown key {base!r}: a character, or {' '.join(KEYS)}")
    if name == "Tab" and prefix == "S-":
        return "BTab"
    return prefix + name
