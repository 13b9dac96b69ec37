"""Reporters: each reads the final verdicts of a batch and shows or writes them one way."""
