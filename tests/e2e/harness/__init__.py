"""Helpers for end-to-end tests of the built program: tmux_session drives a terminal,
built finds the program and the sample catalogue that the build made."""
