// args: --check --message-format=shrt
// not-rustc: a value that the option does not take, with the values it does
