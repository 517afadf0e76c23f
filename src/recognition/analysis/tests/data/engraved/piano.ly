% A piano piece: four systems of a brace-joined pair of staves, barlines through both.
\version "2.24.0"
\header { title = "Piano" tagline = ##f }
\paper { system-count = 4 page-count = 1 }
upper = \relative c'' {
  \clef treble \key f \major \time 4/4
  \repeat unfold 4 {
    f4 a c a | bes8 a g f e4 c | d4. e8 f4 g | a1 |
    c4 bes a g | f8 e d c bes4 g | a4 c f e | f1 |
  }
  \bar "|."
}
lower = \relative c {
  \clef bass \key f \major \time 4/4
  \repeat unfold 4 {
    f,8 c' a' c, f, c' a' c, | bes, f' d' f, c g' e' g, | d a' f' a, bes, f' d' f, | f, c' a' c, f,2 |
    <f a c>2 <c e g> | <d f a> <bes d f> | <c f a> <c e bes'> | <f, c' a'>1 |
  }
  \bar "|."
}
\score {
  \new PianoStaff << \new Staff \upper \new Staff \lower >>
  \layout { }
}
