"""Shared pytest fixtures for the Python suites; each subsystem folder adds its own."""
