// args: --check
// Derive errors over two long lines, nested: every line of a snippet is cut
// by one margin, as the compiler cuts it.
use quillet::Display;
#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {#[derive(Display)] enum E { A([u8; {
0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }0 }]) }
