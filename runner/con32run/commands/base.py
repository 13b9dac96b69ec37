"""What every scenario command has: its word, its form and text in the reference, and the lines
of the scenario it was read from."""

from typing import List, Tuple

Block = List[Tuple[str, str]]  # (where, text) of each | line under a command


class Command:
    word = ""  # as a scenario writes it
    form = ""  # as the reference's table writes it
    does = ""  # what it does, as the reference says (the text a step types or waits for is its own)
    takes_block = False  # followed by | lines
    once = True  # a scenario gives it at most once (see key)

    def __init__(self, first: int = 0, end: int = 0):
        self.first, self.end = first, end  # the scenario's lines it takes, from 0

    @property
    def key(self) -> str:
        """What makes two commands the same one, for those a scenario gives once."""
        return self.word

    @classmethod
    def parse(cls, rest: List[str], block: Block, where: str, **lines) -> "Command":
        raise NotImplementedError

    def add_to(self, scenario) -> None:
        """Puts what the command says into the scenario being read."""
        raise NotImplementedError
