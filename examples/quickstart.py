"""Quickstart: start the Velmora engine, run a script in a session, call a built-in, stop."""

import _velmoracpp as vm


def main() -> None:
    vm.vl_init([])
    try:
        session = vm.Session()
        result = session.exec("x = 1..10; sum(x * x)")
        print(f"sum of squares of 1..10 = {result}")
        print(f"add(3, 9) = {session.call('add', 3, 9).to_python()}")
    finally:
        vm.vl_uninit()
    print("The Velmora engine has stopped.")


if __name__ == "__main__":
    main()
