mod plain;
mod nested;
mod sibling;
#[path = "../elsewhere/outside.rs"]
mod outside;
#[cfg(any())]
mod gone;
#[cfg(feature = "kept")]
pub(crate) mod kept;
#[cfg_attr(all(), path = "renamed_file.rs")]
mod renamed;
mod inline {
    mod deeper;
    #[cfg(any())]
    mod also_gone;
}
#[path = "dir"]
mod pathdir {
    mod x;
}
include!("included.rs");
pub mod missing;
mod both;
