% A string quartet: two systems of four staves in a bracketed group, barlines through the group.
\version "2.24.0"
\header { title = "Quartet" tagline = ##f }
\paper { system-count = 2 page-count = 1 }
theme = \relative c'' { c4 e g e | d f a f | e g c g | c,1 | b4 d g d | c2 e | d4 b g b | c1 | }
\score {
  \new StaffGroup <<
    \new Staff { \clef treble \time 4/4 \theme }
    \new Staff { \clef treble \time 4/4 \transpose c g, \theme }
    \new Staff { \clef alto \time 4/4 \transpose c f, \theme }
    \new Staff { \clef bass \time 4/4 \transpose c c, \theme }
  >>
  \layout { }
}
