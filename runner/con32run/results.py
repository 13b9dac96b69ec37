"""What one run of a scenario did, and its verdict."""

from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple


@dataclass
class Run:
    reasons: List[str] = field(default_factory=list)  # short: "screen", "exit code", "did not end"
    details: List[str] = field(default_factory=list)  # what to show under the verdict
    complete: bool = False  # every step done and the program ended
    started: bool = True  # False where there was no program to start (it did not build)
    exit_code: Optional[int] = None
    screen: List[str] = field(default_factory=list)
    colours: List[str] = field(default_factory=list)  # rows with escape sequences, as bytes
    cursor: Tuple[int, int] = (0, 0)
    output: Optional[str] = None  # bytes, one character each
    files: Dict[str, Optional[str]] = field(default_factory=dict)
    seconds: float = 0.0

    def fail(self, reason: str, *details: str) -> None:
        self.reasons.append(reason)
        self.details += details

    @property
    def passed(self) -> bool:
        return not self.reasons
