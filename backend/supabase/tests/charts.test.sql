-- The chart checks that guard every stored chart, and the copy for another voice count.
begin;
select tests.chart('{P1,P2}', jsonb_build_array(
  tests.line('a', 1000, 3000, '{P1}'), tests.line('b', 3000, 60000, '{P1,P2}'))) as chart \gset

-- Valid documents.
select tests.eq(public.chart_problem(c), null::text, label)
from (values
  (:'chart'::jsonb, 'a valid chart'),
  (tests.chart('{P1}', '[]'), 'no lines'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,words}', '[]'), 'a line without words'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,text}', '""'), 'an empty line text'),
  (jsonb_set(:'chart'::jsonb, '{lines,1,startMs}', '1000'), 'equal starts'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,endMs}', '5000'), 'overlapping lines'),
  (jsonb_set(:'chart'::jsonb, '{song,audioFingerprint}', '"fp"'), 'a fingerprint text'),
  (jsonb_set(:'chart'::jsonb, '{lines,1,type}', '"group"'), 'two singers as a group'),
  (jsonb_set(jsonb_set(:'chart'::jsonb, '{lines,0,words}',
     '[{"text":"a","startMs":1000,"endMs":2000},{"text":"b","startMs":1000,"endMs":1500}]'),
     '{lines,0,startMs}', '1000'), 'words with equal starts')
) as t(c, label);

-- Invalid documents: the first failing rule is reported.
select tests.eq(public.chart_problem(c), message, label)
from (values
  (jsonb_set(:'chart'::jsonb, '{lines,1,id}', '"a"'), 'Doppelte Zeilen-ID: a', 'duplicate id'),
  (jsonb_set(jsonb_set(:'chart'::jsonb, '{lines,1,id}', '"a"'), '{lines,1,endMs}', '70000'),
   'Doppelte Zeilen-ID: a', 'duplicate id before its timing fault'),
  (jsonb_set(:'chart'::jsonb, '{lines,1,endMs}', '60001'), 'Ungültiges Timing: b', 'ends after the song'),
  (jsonb_set(:'chart'::jsonb, '{lines,1,startMs}', '999'), 'Ungültiges Timing: b', 'starts before the previous line'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,endMs}', '1000'), 'Ungültiges Timing: a', 'start not before end'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,singers}', '["P3"]'), 'Unbekannter Part: a', 'unknown part'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,words}', '[{"text":"a","startMs":999,"endMs":2000}]'),
   'Ungültiges Wort-Timing: a', 'word before the line'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,words}', '[{"text":"a","startMs":2000,"endMs":2500},{"text":"b","startMs":1500,"endMs":2500}]'),
   'Ungültiges Wort-Timing: a', 'word before the previous word'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,words}', '[{"text":"a","startMs":1000,"endMs":3001}]'),
   'Ungültiges Wort-Timing: a', 'word after the line')
) as t(c, message, label);

-- Shape violations all read "Ungültiges Chart: …" and win over the ordering rules.
select tests.ok(starts_with(public.chart_problem(c), 'Ungültiges Chart: '), label || ': ' || coalesce(public.chart_problem(c), 'valid'))
from (values
  (:'chart'::jsonb || '{"extra":1}', 'extra member'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,extra}', '1'), 'extra member in a line'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,words,0,extra}', '1'), 'extra member in a word'),
  (:'chart'::jsonb #- '{song,audioFingerprint}', 'missing fingerprint'),
  (jsonb_set(:'chart'::jsonb, '{schemaVersion}', '2'), 'schema version 2'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,startMs}', '12.5'), 'fractional start'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,type}', '"duet"'), 'duet with one singer'),
  (jsonb_set(:'chart'::jsonb, '{lines,1,type}', '"solo"'), 'solo with two singers'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,singers}', '["P1","P1"]'), 'repeated singer'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,id}', '"a b"'), 'id with a blank'),
  (jsonb_set(:'chart'::jsonb, '{lines,0,text}', to_jsonb(repeat('x', 2001))), 'line text too long'),
  (jsonb_set(:'chart'::jsonb, '{parts}', '["P1","P9"]'), 'part P9'),
  (jsonb_set(:'chart'::jsonb, '{parts}', '[]'), 'no parts'),
  (jsonb_set(:'chart'::jsonb, '{song,durationMs}', '0'), 'zero duration'),
  (jsonb_set(:'chart'::jsonb, '{song,bpm}', '401'), 'tempo too high'),
  (jsonb_set(:'chart'::jsonb, '{referencePitch,f0Hz}', '[1, "2"]'), 'pitch value not a number'),
  (jsonb_set(:'chart'::jsonb, '{referencePitch,f0Hz}', '[20001]'), 'pitch value too high'),
  (jsonb_set(jsonb_set(:'chart'::jsonb, '{lines,0,startMs}', '12.5'), '{lines,1,id}', '"a"'),
   'shape before duplicate id'),
  ('[]'::jsonb, 'not an object')
) as t(c, label);

-- Same voices: the chart is copied unchanged.
select tests.eq(public.adapt_chart_to_voices(:'chart', 2), :'chart'::jsonb, 'same parts keep the chart');

-- More voices: solos passed round in turn, lines with several singers sung by all.
select tests.chart('{P1,P2}', jsonb_build_array(
  tests.line('s1', 0, 1000, '{P1}'), tests.line('s2', 1000, 2000, '{P2}'),
  tests.line('d', 2000, 3000, '{P1,P2}'), tests.line('s3', 3000, 4000, '{P1}'),
  tests.line('s4', 4000, 5000, '{P1}'))) as two \gset
select public.adapt_chart_to_voices(:'two', 3) as three \gset
select tests.eq((:'three'::jsonb) -> 'parts', '["P1","P2","P3"]'::jsonb, 'three parts');
select tests.eq((select jsonb_agg(jsonb_build_array(l -> 'id', l -> 'singers', l -> 'type'))
                 from jsonb_array_elements((:'three'::jsonb) -> 'lines') l),
  '[["s1",["P1"],"solo"],["s2",["P2"],"solo"],["d",["P1","P2","P3"],"group"],["s3",["P3"],"solo"],["s4",["P1"],"solo"]]'::jsonb,
  'solos in turn, shared line for all');
select tests.eq(public.chart_problem(:'three'), null::text, 'adapted chart is valid');
select tests.eq((:'three'::jsonb) #> '{lines,2,words}', (:'two'::jsonb) #> '{lines,2,words}', 'words kept');

-- Fewer voices: a three-singer line becomes a duet of both.
select tests.chart('{P1,P2,P3}', jsonb_build_array(
  tests.line('x', 0, 1000, '{P3}'), tests.line('y', 1000, 2000, '{P1,P2,P3}'))) as three_voices \gset
select public.adapt_chart_to_voices(:'three_voices', 2) as two_again \gset
select tests.eq((:'two_again'::jsonb) #> '{lines,0,singers}', '["P1"]'::jsonb, 'solo moves into range');
select tests.eq((:'two_again'::jsonb) #> '{lines,1}' -> 'type', '"duet"'::jsonb, 'shared line is a duet of two');
select tests.eq(public.chart_problem(:'two_again'), null::text, 'reduced chart is valid');
-- Parts that are not P1…Pn are renumbered even at the same count.
select tests.eq(public.adapt_chart_to_voices(tests.chart('{P1,P3}', jsonb_build_array(tests.line('z', 0, 10, '{P3}'))), 2)
                #> '{lines,0,singers}', '["P1"]'::jsonb, 'gap in the parts is closed');
rollback;
