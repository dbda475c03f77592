"""Quickstart: load the Velmora engine's Python module and show that it is ready."""

import _velmoracpp


def main() -> None:
    print(f"Module: {_velmoracpp.__name__} ({_velmoracpp.__file__})")
    print(f"About:  {_velmoracpp.__doc__}")
    print("The Velmora engine is loaded.")


if __name__ == "__main__":
    main()
