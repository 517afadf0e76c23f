% Settings file for render_engraved_pages.py: LilyPond's event listener, with every staff writing
% its events to <output>-staff<N>.notes, N counting the staves in the order LilyPond creates them
% (top first within a system).
\include "event-listener.ly"

#(define notes-listener-staves '())
#(define (filename-from-staffname context)
   (let* ((staff (let find ((c context))
                   (cond ((not c) context)
                         ((eq? (ly:context-name c) 'Staff) c)
                         (else (find (ly:context-parent c))))))
          (known (assq staff notes-listener-staves)))
     (if (not known)
         (begin
           (set! known (cons staff (length notes-listener-staves)))
           (set! notes-listener-staves (append notes-listener-staves (list known)))))
     (string-append (ly:parser-output-name) "-staff" (number->string (cdr known)) ".notes")))
