% Rests of every length, dotted and in two voices, in treble and bass, beside notes of the same lengths.
\version "2.24.0"
\header { title = "Rests" tagline = ##f }
\paper { system-count = 6 page-count = 1 }
\score {
  \new Staff {
    \fixed c'' {
      \clef treble \time 4/4
      r1 | r2 r4 r8 r16 r32 r64 r64 | c1 | c2 c4 c8 c16 c32 c64 c64 |
      r2. r4 | r4. r8 r8. r16 r4 | \break
    }
    \fixed c' {
      << { c'4 r c' r | c'8 r c'4 r2 | r1 } \\ { r4 e r e | r8 e r4 e2 | a1 } >> |
      << { r2 c'4 r8 c' | r16 c' c'8 r4 r2 } \\ { f4 r r2 | e4 r8 e r2 } >> | \break
    }
    \fixed c {
      \clef bass
      r1 | r2 r4 r8 r16 r32 r64 r64 | c1 | c2 c4 c8 c16 c32 c64 c64 | \break
      << { e4 r e r | r2 e8 r e4 } \\ { r4 c, r c, | c,2 r4 r8 c, } >> |
      r2. r4 | r4. r8 r8. r16 r4 |
      << { r1 | g2 r } \\ { c,1 | r2 c, } >> |
    }
    \bar "|."
  }
  \layout { }
}
