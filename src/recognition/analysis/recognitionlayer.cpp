// The recognition layer's library needs one translation unit until its first classes land.
