-- Song registration, resumable upload bookkeeping, processing jobs, retries and chart saving.
begin;
select tests.new_user('anna@example.org') as anna \gset
select tests.new_user('ben@example.org') as ben \gset
select tests.new_user('zoe@example.org') as zoe \gset
select repeat('ab', 32) as digest \gset
select repeat('cd', 32) as digest2 \gset

select tests.act_as(:'anna');
insert into public.groups (name, owner_id) values ('Band', :'anna') returning id as band \gset
select public.create_group_invite(:'band') as token \gset
select tests.act_as(:'ben');
select public.join_group(:'token');
select tests.act_as(:'zoe');
insert into public.groups (name, owner_id) values ('Andere Band', :'zoe') returning id as other_band \gset

-- Argument checks, one case per rule.
select tests.act_as(:'anna');
select tests.fails(format('select public.register_song(%L, %L, %L, %L, %s, %L, %L)',
                          c.band, c.title, '', c.ext, c.size, c.digest, c.lang), c.message)
from (values
  (:'other_band', 'Song', 'mp3', 1000, :'digest', 'de', 'Diese Band gibt es nicht, oder du bist kein Mitglied.'),
  (:'band', '  ', 'mp3', 1000, :'digest', 'de', 'Bitte gib einen Songtitel ein.'),
  (:'band', repeat('x', 201), 'mp3', 1000, :'digest', 'de', 'Titel und Interpret dürfen höchstens 200 Zeichen lang sein.'),
  (:'band', 'Song', 'ogg', 1000, :'digest', 'de', 'Bitte MP3, FLAC, M4A oder WAV bis 250 MB auswählen.'),
  (:'band', 'Song', 'mp3', 0, :'digest', 'de', 'Bitte MP3, FLAC, M4A oder WAV bis 250 MB auswählen.'),
  (:'band', 'Song', 'mp3', 262144001, :'digest', 'de', 'Bitte MP3, FLAC, M4A oder WAV bis 250 MB auswählen.'),
  (:'band', 'Song', 'mp3', 1000, upper(:'digest'), 'de', 'Die Prüfsumme der Datei ist ungültig. Bitte die Datei erneut auswählen.'),
  (:'band', 'Song', 'mp3', 1000, 'abc', 'de', 'Die Prüfsumme der Datei ist ungültig. Bitte die Datei erneut auswählen.'),
  (:'band', 'Song', 'mp3', 1000, :'digest', 'xx', 'Bitte eine der angebotenen Sprachen wählen.')
) as c(band, title, ext, size, digest, lang, message);
-- Titles and artists follow the name rule: nothing visible is no title, direction changes are
-- refused in either.
select tests.fails(format('select public.register_song(%L, %L, %L, %L, %s, %L, %L)',
                          :'band', c.title, c.artist, 'mp3', 1000, :'digest', 'de'), c.message)
from (values
  (E'\U0001D173\U0001D174', '', 'Bitte gib einen Songtitel ein.'),
  (E'\u200B\u3164', 'Interpret', 'Bitte gib einen Songtitel ein.'),
  (E'\u202Egnos', '', 'Titel und Interpret dürfen keine Steuerzeichen oder Schreibrichtungswechsel enthalten.'),
  ('Song', E'Anna\u2066', 'Titel und Interpret dürfen keine Steuerzeichen oder Schreibrichtungswechsel enthalten.')
) as c(title, artist, message);
select title || '|' || artist as shown from public.register_song(:'band', E'\u00A0Li\u200Bed\u061C ', E'\U0001BCA0',
                                                                 'mp3', 1000, repeat('ef', 32), 'de') \gset
select tests.eq(:'shown', 'Lied|', 'invisible characters removed from title and artist');

-- The same file in the same band gives the same row and path while the upload is open.
select id as song, original_path as path, status, upload_complete, uploaded_by, extension
from public.register_song(:'band', ' Mein Song ', 'Interpret', 'MP3', 262144000, :'digest', 'en') \gset
select tests.eq(:'path', :'band' || '/' || :'song' || '/original.mp3', 'original path under the band id');
select tests.eq(:'extension', 'mp3', 'extension in lower case');
select tests.eq(:'upload_complete'::boolean, false, 'upload open');
select tests.eq(:'uploaded_by'::uuid, :'anna'::uuid, 'uploader recorded');
select tests.eq((select title from public.songs where id = :'song'), 'Mein Song', 'title trimmed');
select tests.eq((select id from public.register_song(:'band', 'Anderer Titel', '', 'mp3', 262144000, :'digest', 'de')),
                :'song'::uuid, 'same song again');
select tests.eq((select original_path from public.register_song(:'band', 'Song', '', 'mp3', 262144000, :'digest', 'de')),
                :'path', 'same path again');
select tests.fails(format('select public.register_song(%L, %L, %L, %L, %s, %L, %L)', :'band', 'S', '', 'mp3', 999, :'digest', 'de'),
                   'Die Datei passt nicht zum begonnenen Upload. Bitte die ursprüngliche Datei wählen oder den Upload verwerfen.');
select tests.act_as(:'ben');
select tests.fails(format('select public.register_song(%L, %L, %L, %L, %s, %L, %L)', :'band', 'S', '', 'mp3', 262144000, :'digest', 'de'),
                   'Diese Datei wird gerade von einem anderen Bandmitglied hochgeladen.');
-- Only the uploader writes the registered path, nobody writes elsewhere.
select tests.denied(format('select tests.put_object(%L, %L, 262144000)', 'songs', :'path'));
select tests.fails(format('select public.complete_song_upload(%L)', :'song'),
                   'Nur wer den Song hochlädt, kann den Upload abschließen.');
select tests.fails(format('select public.cancel_song_upload(%L)', :'song'),
                   'Nur wer den Song hochlädt, kann den Upload verwerfen.');
select tests.act_as(:'zoe');
select tests.fails(format('select public.complete_song_upload(%L)', :'song'),
                   'Diesen Song gibt es nicht (mehr) in deiner Band.');

select tests.act_as(:'anna');
select tests.denied(format('select tests.put_object(%L, %L, 10)', 'songs', :'band' || '/' || gen_random_uuid() || '/original.mp3'));
select tests.denied(format('select tests.put_object(%L, %L, 10)', 'stems', :'path'));
select tests.fails(format('select public.complete_song_upload(%L)', :'song'),
                   'Die Datei ist noch nicht vollständig hochgeladen.');
select tests.put_object('songs', :'path', 1000);
select tests.fails(format('select public.complete_song_upload(%L)', :'song'),
                   'Die hochgeladene Datei hat nicht die angemeldete Größe. Bitte den Upload verwerfen und neu beginnen.');
-- An overwrite (upsert) of the open upload is allowed; then completion queues one job.
update storage.objects set metadata = jsonb_set(metadata, '{size}', '262144000')
where bucket_id = 'songs' and name = :'path';
select public.complete_song_upload(:'song');
select public.complete_song_upload(:'song');
select tests.eq((select upload_complete from public.songs where id = :'song'), true, 'upload complete');
select tests.eq(tests.visible(format('select * from public.jobs where song_id = %L and status = %L', :'song', 'queued')),
                1::bigint, 'exactly one queued processing job');
select tests.fails(format('select public.register_song(%L, %L, %L, %L, %s, %L, %L)', :'band', 'S', '', 'mp3', 262144000, :'digest', 'de'),
                   'Diesen Song gibt es in eurer Bibliothek schon: „Mein Song“.');
select tests.fails(format('select public.cancel_song_upload(%L)', :'song'),
                   'Der Upload ist bereits abgeschlossen und kann nicht mehr verworfen werden.');
-- The file is frozen once complete.
select tests.refused(format('update storage.objects set metadata = %L where bucket_id = %L and name = %L',
                            '{"size":1}', 'songs', :'path'));
select tests.refused(format('delete from storage.objects where bucket_id = %L and name = %L', 'songs', :'path'));
select tests.eq(tests.visible(format('select * from storage.objects where bucket_id = %L and name = %L', 'songs', :'path')),
                1::bigint, 'member reads the band''s object');
select tests.act_as(:'zoe');
select tests.eq(tests.visible(format('select * from storage.objects where name = %L', :'path')), 0::bigint,
                'stranger does not see the object');

-- Discarding an open upload removes the song; the object goes first.
select tests.act_as(:'anna');
select id as song2, original_path as path2 from public.register_song(:'band', 'Zweiter', '', 'wav', 2000, :'digest2', 'de') \gset
select tests.put_object('songs', :'path2', 2000);
delete from storage.objects where bucket_id = 'songs' and name = :'path2';
select public.cancel_song_upload(:'song2');
select tests.eq(tests.visible(format('select * from public.songs where id = %L', :'song2')), 0::bigint, 'song discarded');

-- Worker procedures are the service role's.
select tests.denied('select * from public.claim_job(''w'')');
select tests.denied(format('select public.fail_job(%L, %L, %L)', gen_random_uuid(), 'w', 'x'));

-- Processing fails, the uploader retries.
select tests.act_as_service();
select id as job from public.claim_job('w1', array['process_song']) \gset
select tests.eq((select status from public.songs where id = :'song'), 'processing', 'claimed job marks the song');
select public.report_job_progress(:'job', 'w1', 140);
select tests.eq((select progress from public.jobs where id = :'job'), 100, 'progress clamped');
select tests.fails(format('select public.report_job_progress(%L, %L, 5)', :'job', 'w2'),
                   format('Der Auftrag %s läuft nicht (mehr) bei diesem Worker.', :'job'));
select public.fail_job(:'job', 'w1', 'Der Song ist länger als 6 Minuten.');
select tests.eq((select status || ' / ' || error_message from public.songs where id = :'song'),
                'failed / Der Song ist länger als 6 Minuten.', 'failure reaches the song');
select tests.act_as(:'ben');
select tests.fails(format('select public.retry_song(%L)', :'song'),
                   'Nur wer den Song hochgeladen hat, kann die Verarbeitung neu starten.');
select tests.act_as(:'anna');
select public.retry_song(:'song');
select tests.eq((select status from public.songs where id = :'song'), 'uploaded', 'retried song waits');
select tests.eq(tests.visible(format('select * from public.jobs where song_id = %L and status = %L', :'song', 'queued')),
                1::bigint, 'a new queued job');
select tests.fails(format('select public.retry_song(%L)', :'song'),
                   'Nur ein Song mit fehlgeschlagener Verarbeitung kann neu verarbeitet werden.');
select tests.fails(format('select public.save_chart(%L, 0, %L)', :'song', tests.chart('{P1,P2}', '[]')),
                   'Das Chart kann erst bearbeitet werden, wenn der Song bereit ist.');

select tests.chart('{P1,P2}', jsonb_build_array(
  tests.line('a', 1000, 3000, '{P1}'), tests.line('b', 3000, 5000, '{P2}'))) as chart \gset
select tests.process_song(:'song', :'chart');
select tests.act_as(:'anna');
select tests.eq((select status || ' v' || chart_version || ' ' || duration_ms from public.songs where id = :'song'),
                'ready v1 60000', 'processed song is ready with chart version 1');
select tests.eq((select chart from public.song_charts where song_id = :'song' and version = 1), :'chart'::jsonb,
                'produced chart kept');

-- Saving: only on top of the current version; answers the next one.
select jsonb_set(:'chart'::jsonb, '{lines,0,text}', '"Neu"') as edited \gset
select tests.fails(format('select public.save_chart(%L, 0, %L)', :'song', :'edited'),
                   'Das Chart wurde inzwischen als Version 1 gespeichert. Lade neu, um sie zu sehen; deine Änderungen bleiben bis dahin hier stehen.');
select tests.fails(format('select public.save_chart(%L, 1, %L)', :'song', jsonb_set(:'edited'::jsonb, '{lines,1,singers}', '["P3"]')),
                   'Unbekannter Part: b');
select tests.fails(format('select public.save_chart(%L, 1, %L)', :'song', jsonb_set(:'edited'::jsonb, '{song,durationMs}', '50000')),
                   'Die Songlänge im Chart kann nicht geändert werden.');
select tests.act_as(:'ben');
select tests.eq(public.save_chart(:'song', 1, :'edited'), 2, 'next version');
select tests.eq((select version || ' ' || (chart #>> '{lines,0,text}') from public.chart_edits where song_id = :'song'),
                '2 Neu', 'last edit stored');
select tests.eq((select chart_version from public.songs where id = :'song'), 2, 'song at version 2');
select tests.act_as(:'anna');
select tests.fails(format('select public.save_chart(%L, 1, %L)', :'song', :'chart'),
                   'Das Chart wurde inzwischen als Version 2 gespeichert. Lade neu, um sie zu sehen; deine Änderungen bleiben bis dahin hier stehen.');
select tests.eq(public.save_chart(:'song', 2, :'chart'), 3, 'saving on top of the newest works');
select tests.act_as(:'zoe');
select tests.fails(format('select public.save_chart(%L, 3, %L)', :'song', :'chart'),
                   'Diesen Song gibt es nicht (mehr) in deiner Band.');
select tests.eq(tests.visible('select * from public.chart_edits'), 0::bigint, 'stranger sees no edits');
rollback;
