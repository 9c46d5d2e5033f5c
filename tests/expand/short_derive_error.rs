// args: --check --message-format=short --color=always
use quillet::Display;

#[derive(Display)]
union Refused {
    a: u8,
}
