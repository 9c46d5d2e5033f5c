// args: --check
// not-rustc: the compiler labels these errors and shows the unclosed
// delimiter beside each; the messages, places and the count are its own.
pub fn f() {
    let x = ((1, 2];
    let y = [0; 3);
}
]]]]
pub fn never_lexed() { € }
