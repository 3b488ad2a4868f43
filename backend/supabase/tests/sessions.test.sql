-- A whole session with three singers: lobby → recording → mixing (failed, retried, called off)
-- → mixing → done → reveal; plus cancelling.
begin;
select tests.new_user('anna@example.org') as anna \gset
select tests.new_user('ben@example.org') as ben \gset
select tests.new_user('cleo@example.org') as cleo \gset
select tests.new_user('dave@example.org') as dave \gset
select tests.new_user('zoe@example.org') as zoe \gset

select tests.act_as(:'anna');
insert into public.groups (name, owner_id) values ('Band', :'anna') returning id as band \gset
select public.create_group_invite(:'band') as token \gset
select tests.act_as(:'ben');   select public.join_group(:'token');
select tests.act_as(:'cleo');  select public.join_group(:'token');
select tests.act_as(:'dave');  select public.join_group(:'token');

-- A ready song whose chart has two voices, and one that is still uploading.
select tests.act_as(:'anna');
select id as song, original_path as path from public.register_song(:'band', 'Lied', 'Wir', 'wav', 100, repeat('1', 64), 'de') \gset
select tests.put_object('songs', :'path', 100);
select public.complete_song_upload(:'song');
select id as raw_song from public.register_song(:'band', 'Roh', '', 'wav', 100, repeat('2', 64), 'de') \gset
select tests.process_song(:'song', tests.chart('{P1,P2}', jsonb_build_array(
  tests.line('a', 1000, 2000, '{P1}'), tests.line('b', 2000, 3000, '{P2}'),
  tests.line('c', 3000, 4000, '{P1}'), tests.line('d', 4000, 5000, '{P1,P2}'))));

-- create_session checks.
select tests.act_as(:'anna');
select tests.fails(format('select public.create_session(%L, %s, %s, %L)', song, version, count, name), message)
from (values
  (:'raw_song'::uuid, 0, 3, 'Anna', 'Bitte einen bereiten Song wählen.'),
  (:'song'::uuid, 0, 3, 'Anna', 'Das Chart dieses Songs wurde inzwischen geändert. Bitte die Seite neu laden und die Session erneut erstellen.'),
  (:'song'::uuid, 1, 1, 'Anna', 'Eine Session braucht 2 bis 8 Stimmen.'),
  (:'song'::uuid, 1, 9, 'Anna', 'Eine Session braucht 2 bis 8 Stimmen.'),
  (:'song'::uuid, 1, 3, '   ', 'Bitte einen Anzeigenamen mit 1 bis 40 Zeichen eingeben.'),
  (:'song'::uuid, 1, 3, repeat('n', 41), 'Bitte einen Anzeigenamen mit 1 bis 40 Zeichen eingeben.'),
  (:'song'::uuid, 1, 3, E'\u200B\u00A0\u3164', 'Bitte einen Anzeigenamen mit 1 bis 40 Zeichen eingeben.'),
  (:'song'::uuid, 1, 3, E'Anna\u202E', 'Der Anzeigename darf keine Steuerzeichen oder Schreibrichtungswechsel enthalten.')
) as t(song, version, count, name, message);
select tests.act_as(:'zoe');
select tests.fails(format('select public.create_session(%L, 1, 3, %L)', :'song', 'Zoe'),
                   'Diesen Song gibt es nicht (mehr) in deiner Band.');

-- Three voices from a two-voice chart; the creator hosts and sings P1.
select tests.act_as(:'anna');
select public.create_session(:'song', 1, 3, E' \u00A0Anna\u200B ') as session \gset
select tests.eq((select status || ' ' || player_count || ' v' || assignment_version || ' ' || title || ' ' || artist
                 from public.sessions where id = :'session'), 'lobby 3 v1 Lied Wir', 'new session');
select tests.eq((select host_id from public.sessions where id = :'session'), :'anna'::uuid, 'creator hosts');
select tests.eq((select part || ' ' || display_name from public.session_players where session_id = :'session'),
                'P1 Anna', 'host sings P1');
select tests.eq((select source_version || ' ' || (chart -> 'parts')::text from public.session_charts where session_id = :'session'),
                '1 ["P1", "P2", "P3"]', 'chart copied for three voices');

-- Joining takes the lowest free part.
select tests.act_as(:'ben');
select public.join_session(:'session', 'Ben');
select tests.fails(format('select public.join_session(%L, %L)', :'session', 'Ben'), 'Du singst in dieser Session schon mit.');
select tests.act_as(:'anna');
select tests.fails(format('select public.start_session(%L)', :'session'), 'Es sind noch nicht alle Stimmen besetzt.');
select tests.fails(format('select public.leave_session(%L)', :'session'), 'Als Host kannst du die Session nicht verlassen, nur absagen.');
select tests.act_as(:'ben');
select public.leave_session(:'session');
select tests.act_as(:'cleo');
select public.join_session(:'session', 'Cleo');
select tests.act_as(:'ben');
select public.join_session(:'session', 'Ben');
select tests.eq((select string_agg(display_name || '=' || part, ',' order by part) from public.session_players where session_id = :'session'),
                'Anna=P1,Cleo=P2,Ben=P3', 'lowest free parts');
select tests.act_as(:'dave');
select tests.fails(format('select public.join_session(%L, %L)', :'session', 'Dave'), 'Alle Stimmen dieser Session sind schon vergeben.');
select tests.act_as(:'zoe');
select tests.fails(format('select public.join_session(%L, %L)', :'session', 'Zoe'),
                   'Diese Session ist nicht in deiner ausgewählten Gruppe verfügbar.');
select tests.eq(tests.visible(format('select * from public.session_players where session_id = %L', :'session')), 0::bigint,
                'stranger sees no players');

-- Readiness needs the current revision; a new assignment clears every mark.
select tests.act_as(:'ben');
select public.set_session_ready(:'session', true, 1);
select tests.fails(format('select public.assign_session_part(%L, %L, %L)', :'session', :'ben', 'P1'),
                   'Das darf nur der Host dieser Session.');
select tests.act_as(:'anna');
select public.assign_session_part(:'session', :'ben', 'P2');
select tests.eq((select string_agg(display_name || '=' || part, ',' order by part) from public.session_players where session_id = :'session'),
                'Anna=P1,Ben=P2,Cleo=P3', 'assignment swaps with the holder');
select tests.eq((select assignment_version from public.sessions where id = :'session'), 2, 'revision bumped');
select tests.eq((select count(*) from public.session_players where session_id = :'session' and ready), 0::bigint, 'ready marks cleared');
select tests.fails(format('select public.assign_session_part(%L, %L, %L)', :'session', :'ben', 'P4'), 'Bitte einen Part von P1 bis P3 wählen.');
select tests.fails(format('select public.assign_session_part(%L, %L, %L)', :'session', :'dave', 'P2'), 'Diese Person singt in dieser Session nicht mit.');
select tests.act_as(:'ben');
select tests.fails(format('select public.set_session_ready(%L, true, 1)', :'session'),
                   'Die Besetzung hat sich gerade geändert. Bitte prüfe deinen Part und bestätige erneut.');
select public.set_session_ready(:'session', true, 2);
select tests.fails(format('select public.shuffle_session_parts(%L)', :'session'), 'Das darf nur der Host dieser Session.');
select tests.act_as(:'anna');
select public.shuffle_session_parts(:'session');
select tests.eq((select string_agg(part, ',' order by part) || ' v' || max(s.assignment_version) || ' ready=' || count(*) filter (where ready)
                 from public.session_players p join public.sessions s on s.id = p.session_id where s.id = :'session'),
                'P1,P2,P3 v3 ready=0', 'shuffle deals P1–P3 and clears readiness');
-- Back to a known cast for the recording.
select public.assign_session_part(:'session', :'anna', 'P1');
select public.assign_session_part(:'session', :'ben', 'P2');
select assignment_version as rev from public.sessions where id = :'session' \gset
select public.set_session_ready(:'session', true, :rev);
select tests.fails(format('select public.start_session(%L)', :'session'), 'Noch nicht alle Stimmen sind bereit.');
select tests.act_as(:'ben');   select public.set_session_ready(:'session', true, :rev);
select tests.act_as(:'cleo');  select public.set_session_ready(:'session', true, :rev);
select tests.act_as(:'ben');
select tests.fails(format('select public.start_session(%L)', :'session'), 'Das darf nur der Host dieser Session.');
select tests.act_as(:'anna');
select public.start_session(:'session');
select tests.eq((select status from public.sessions where id = :'session'), 'recording', 'recording released');
select tests.act_as(:'dave');
select tests.fails(format('select public.join_session(%L, %L)', :'session', 'Dave'), 'Das geht nur, solange die Besetzung offen ist.');
select tests.fails(format('select public.set_reveal_ready(%L, true)', :'session'), 'Du singst in dieser Session nicht mit.');

-- Session chart for three voices: P1 sings a, d; P2 sings b, d; P3 sings c, d.
-- register_take checks.
select tests.act_as(:'dave');
select tests.fails(format('select public.register_take(%L, %L, %L, 48000, 0, 0, 144068)', gen_random_uuid(), :'session', 'a'),
                   'Du singst in dieser Session nicht mit.');
select tests.act_as(:'anna');
select tests.fails(format('select public.register_take(%L, %L, %L, %s, 0, %s, %s)', gen_random_uuid(), :'session', line, samples, latency, bytes), message)
from (values
  ('b', 48000, 0, 144068, 'Diese Zeile gehört nicht zu deinem Part.'),
  ('q', 48000, 0, 144068, 'Diese Zeile gibt es im Chart der Session nicht.'),
  ('a', 48000, 0, 144067, 'Die Take-Datei hat nicht die erwartete Größe.'),
  ('a', 0, 0, 68, 'Der Take ist leer oder länger als erlaubt.'),
  ('a', 48000, 96001, 144068, 'Die Zeitangaben des Takes sind ungültig.')
) as t(line, samples, latency, bytes, message);
-- The start lies within the 60-s song, ten seconds either side; extremes never reach the mixer.
select tests.fails(format('select public.register_take(%L, %L, %L, 48000, %s, 0, 144068)', gen_random_uuid(), :'session', 'a', start),
                   'Der Take liegt außerhalb des Songs.')
from unnest(array[-9223372036854775808, -480001, 3360001, 9223372036854775807]) as start;
savepoint edges;
select tests.eq((select count(*) from (
  select public.register_take(gen_random_uuid(), :'session', 'a', 48000, start, 0, 144068)
  from unnest(array[-480000, 3360000]) as start) r), 2::bigint, 'starts at the edges accepted');
rollback to savepoint edges;

-- Registering is idempotent per take id and numbers the attempts of a line.
select gen_random_uuid() as take1, gen_random_uuid() as take2 \gset
select upload_complete as done1, storage_path as path1 from public.register_take(:'take1', :'session', 'a', 48000, 48000, -240, 144068) \gset
select tests.eq(:'done1'::boolean, false, 'new take not uploaded');
select tests.eq(:'path1', format('%s/%s/%s/%s.wav', :'band', :'session', :'anna', :'take1'), 'take path');
select tests.eq((select storage_path from public.register_take(:'take1', :'session', 'a', 48000, 48000, -240, 144068)),
                :'path1', 'same take again');
select storage_path as path2 from public.register_take(:'take2', :'session', 'a', 48000, 48000, 0, 144068) \gset
select tests.eq((select string_agg(attempt::text, ',' order by attempt) from public.takes where session_id = :'session' and line_id = 'a'),
                '1,2', 'attempts numbered');
select tests.act_as(:'ben');
select tests.fails(format('select public.register_take(%L, %L, %L, 48000, 0, 0, 144068)', :'take1', :'session', 'b'),
                   'Diese Take-Kennung ist schon für eine andere Aufnahme vergeben.');
-- Only the owner uploads to the registered take path.
select tests.denied(format('select tests.put_object(%L, %L, 144068)', 'takes', :'path1'));
select tests.fails(format('select public.select_take(%L)', :'take1'), 'Diesen Take gibt es nicht (mehr).');
select tests.act_as(:'anna');
select tests.denied(format('select tests.put_object(%L, %L, 144068)', 'takes', :'band' || '/' || :'session' || '/' || :'anna' || '/frei.wav'));
select tests.fails(format('select public.select_take(%L)', :'take1'), 'Bitte den Take zuerst vollständig hochladen.');
select tests.fails(format('select public.complete_take_upload(%L)', :'take1'), 'Der Take ist noch nicht vollständig hochgeladen.');
select tests.put_object('takes', :'path1', 144068);
select public.complete_take_upload(:'take1');
select tests.refused(format('update storage.objects set metadata = %L where bucket_id = %L and name = %L', '{"size":1}', 'takes', :'path1'));
select public.select_take(:'take1');
select tests.put_object('takes', :'path2', 144000);
select tests.fails(format('select public.complete_take_upload(%L)', :'take2'), 'Die hochgeladene Take-Datei hat nicht die angemeldete Größe.');
update storage.objects set metadata = jsonb_set(metadata, '{size}', '144068') where bucket_id = 'takes' and name = :'path2';
select public.complete_take_upload(:'take2');
select public.select_take(:'take2');
select tests.eq((select string_agg(attempt || '=' || selected, ',' order by attempt) from public.takes where session_id = :'session' and line_id = 'a'),
                '1=false,2=true', 'one selected take per line');
select tests.fails(format('select public.remove_take(%L)', :'take2'), 'Ein für den Mix ausgewählter Take kann nicht gelöscht werden.');
select tests.refused(format('delete from storage.objects where bucket_id = %L and name = %L', 'takes', :'path2'));
delete from storage.objects where bucket_id = 'takes' and name = :'path1';
select public.remove_take(:'take1');
select tests.eq(tests.visible(format('select * from public.takes where id = %L', :'take1')), 0::bigint, 'unselected take removed');

-- Handing in needs every line of the part.
select tests.fails(format('select public.finish_recording(%L, 12.5)', :'session'),
                   'Für 1 von 2 Zeilen deines Parts fehlt noch ein ausgewählter, hochgeladener Take.');
select tests.sing(:'session', 'd');
select tests.fails(format('select public.finish_recording(%L, 2500)', :'session'),
                   'Der Latenz-Offset muss zwischen -2000 und 2000 ms liegen.');
select public.finish_recording(:'session', 12.5);
select tests.eq((select finished::text || ' ' || latency_ms from public.session_players where session_id = :'session' and user_id = :'anna'),
                'true 12.5', 'anna handed in');
select tests.act_as(:'ben');
select tests.sing(:'session', 'b');
select tests.sing(:'session', 'd');
select public.finish_recording(:'session', 0);
select tests.act_as(:'cleo');
select tests.sing(:'session', 'c');
select gen_random_uuid() as cleo_d \gset
select storage_path as cleo_d_path from public.register_take(:'cleo_d', :'session', 'd', 48000, 192000, 0, 144068) \gset
select tests.fails(format('select public.set_reveal_ready(%L, true)', :'session'), 'Das geht erst, wenn der Mix fertig ist.');

-- The host starts a partial mix only when allowed; the selection freezes.
select tests.act_as(:'ben');
select tests.fails(format('select public.start_mix(%L, false, 0.4, %L, false, true)', :'session', 'clean'), 'Das darf nur der Host dieser Session.');
select tests.act_as(:'anna');
select tests.fails(format('select public.start_mix(%L, false, 0.4, %L, false, true)', :'session', 'laut'),
                   'Bitte einen der angebotenen Sounds wählen.');
select tests.fails(format('select public.start_mix(%L, true, 1.5, %L, false, true)', :'session', 'warm'),
                   'Die Stärke der Tonhöhenkorrektur muss zwischen 0 und 100 Prozent liegen.');
select tests.fails(format('select public.start_mix(%L, false, 0.4, %L, false, false)', :'session', 'clean'),
                   'Noch nicht alle Stimmen sind abgegeben.');
select public.start_mix(:'session', true, 0.4, 'party', true, true);
select mix_job_id as job, status from public.sessions where id = :'session' \gset
select tests.eq(:'status', 'mixing', 'mixing');
select tests.eq((select params - 'takes' from public.jobs where id = :'job'),
                '{"autotune":true,"strength":0.4,"preset":"party","guide":true,"partial":true}'::jsonb, 'mix settings kept');
select tests.eq((select jsonb_array_length(params -> 'takes') from public.jobs where id = :'job'), 5, 'five selected takes frozen');
select tests.act_as(:'cleo');
select tests.fails(format('select public.register_take(%L, %L, %L, 48000, 0, 0, 144068)', gen_random_uuid(), :'session', 'd'),
                   'Das geht nur, solange die Aufnahme läuft.');
select tests.fails(format('select public.register_take(%L, %L, %L, 48000, 192000, 0, 144068)', :'cleo_d', :'session', 'd'),
                   'Das geht nur, solange die Aufnahme läuft.');
select tests.denied(format('select tests.put_object(%L, %L, 144068)', 'takes', :'cleo_d_path'));
select tests.fails(format('select public.finish_recording(%L, 0)', :'session'), 'Das geht nur, solange die Aufnahme läuft.');

-- The mix fails; only the host retries; a running mix cannot be retried.
select tests.act_as_service();
select tests.eq((select id from public.claim_job('w', array['mix'])), :'job'::uuid, 'worker claims the mix');
select public.fail_job(:'job', 'w', 'Der Mix ist fehlgeschlagen.');
select tests.eq((select status || ' / ' || error_message from public.jobs where id = :'job'), 'failed / Der Mix ist fehlgeschlagen.', 'mix failed');
select tests.act_as(:'ben');
select tests.fails(format('select public.retry_mix(%L, false)', :'session'), 'Das darf nur der Host dieser Session.');
select tests.act_as(:'anna');
select public.retry_mix(:'session', false);
select tests.eq((select status || ' ' || progress || ' ' || coalesce(error_message, '-') from public.jobs where id = :'job'), 'queued 0 -', 'mix queued again');
select tests.fails(format('select public.retry_mix(%L, true)', :'session'),
                   'Der Mix läuft noch; erst ein fehlgeschlagener Mix kann wiederholt oder abgesagt werden.');
select tests.act_as_service();
select tests.eq((select attempts from public.claim_job('w', array['mix'])), 1, 'a retried mix counts its attempts afresh');
select public.fail_job(:'job', 'w', 'Wieder nicht.');
-- Calling it off returns the session to recording; Cleo can finish after all.
select tests.act_as(:'anna');
select public.retry_mix(:'session', true);
select tests.eq((select status || ' ' || coalesce(mix_job_id::text, '-') from public.sessions where id = :'session'), 'recording -', 'back to recording');
select tests.eq((select status from public.jobs where id = :'job'), 'cancelled', 'job called off');
select tests.act_as(:'cleo');
select tests.put_object('takes', :'cleo_d_path', 144068);
select public.complete_take_upload(:'cleo_d');
select public.select_take(:'cleo_d');
select public.finish_recording(:'session', -3.25);
select tests.act_as(:'anna');
select public.start_mix(:'session', false, 0.4, 'clean', false, false);
select mix_job_id as job2 from public.sessions where id = :'session' \gset

-- The worker delivers the mix; the session is done and the credits name the singers per line.
select tests.act_as_service();
select tests.eq((select id from public.claim_job('w', array['mix'])), :'job2'::uuid, 'worker claims the new mix');
select public.report_job_progress(:'job2', 'w', 60);
select tests.put_object('mixes', :'band' || '/' || :'session' || '/mix.wav', 1000);
select tests.fails(format('select public.finish_mix_job(%L, %L, 5000, %L, %L)', :'job2', 'w', 'fremd/mix.wav', 'fremd/mix.mp3'),
                   'Die Dateipfade müssen mit der Band-ID beginnen.');
select public.finish_mix_job(:'job2', 'w', 5000, :'band' || '/' || :'session' || '/mix.wav', :'band' || '/' || :'session' || '/mix.mp3') as mix \gset
select tests.act_as(:'dave');
select tests.eq((select status from public.sessions where id = :'session'), 'done', 'session done');
select tests.eq((select title || ' ' || artist || ' ' || duration_ms || ' ' || credits::text from public.mixes where id = :'mix'),
                'Lied Wir 5000 {"a": ["Anna"], "b": ["Ben"], "c": ["Cleo"], "d": ["Anna", "Ben", "Cleo"]}', 'mix row with credits');
select tests.denied(format('select tests.put_object(%L, %L, 10)', 'mixes', :'band' || '/' || :'session' || '/eigen.wav'));
select tests.eq(tests.visible(format('select * from storage.objects where bucket_id = %L', 'mixes')), 1::bigint, 'member reads the mix file');
select tests.act_as(:'zoe');
select tests.eq(tests.visible('select * from public.mixes'), 0::bigint, 'stranger sees no mix');
select tests.eq(tests.visible(format('select * from storage.objects where bucket_id = %L', 'mixes')), 0::bigint, 'stranger reads no mix file');

-- Reveal: the host must be prepared; the start lies 15 s ahead on the server clock.
select tests.act_as(:'anna');
select tests.fails(format('select public.schedule_reveal(%L)', :'session'), 'Bitte zuerst deinen eigenen Player vorbereiten.');
select public.set_reveal_ready(:'session', true);
select tests.act_as(:'ben');
select public.set_reveal_ready(:'session', true);
select tests.fails(format('select public.schedule_reveal(%L)', :'session'), 'Das darf nur der Host dieser Session.');
select tests.act_as(:'anna');
select public.schedule_reveal(:'session');
select tests.ok((select reveal_at - clock_timestamp() between interval '14 seconds' and interval '15 seconds'
                 from public.sessions where id = :'session'), 'reveal about 15 s ahead');
select tests.eq((select count(*) from public.session_players where session_id = :'session' and reveal_ready), 2::bigint, 'two prepared');
select tests.ok(abs(public.server_clock() - extract(epoch from clock_timestamp()) * 1000) < 1000, 'server clock in epoch ms');
-- Finer than whole milliseconds: two readings whose both land on a whole one are a one in a million.
select tests.ok((select bool_or(c <> floor(c)) from (values (public.server_clock()), (public.server_clock())) v(c)),
                'server clock below the millisecond');
select tests.fails(format('select public.cancel_session(%L)', :'session'),
                   'Die Session kann nur in der Besetzung oder während der Aufnahme abgesagt werden.');

-- Cancelling a lobby: host only; afterwards nobody joins.
select public.create_session(:'song', 1, 2, 'Anna') as session2 \gset
select tests.fails(format('select public.shuffle_session_parts(%L)', :'session2'), 'Zum Auslosen braucht es mindestens zwei Stimmen.');
select tests.act_as(:'ben');
select tests.fails(format('select public.cancel_session(%L)', :'session2'), 'Das darf nur der Host dieser Session.');
select tests.act_as(:'anna');
select public.cancel_session(:'session2');
select tests.act_as(:'ben');
select tests.eq((select status from public.sessions where id = :'session2'), 'cancelled', 'cancelled');
select tests.fails(format('select public.join_session(%L, %L)', :'session2', 'Ben'), 'Das geht nur, solange die Besetzung offen ist.');
-- A two-voice session keeps the song's chart unchanged.
select tests.eq((select chart from public.session_charts where session_id = :'session2'),
                (select chart from public.song_charts where song_id = :'song' and version = 1), 'two voices keep the chart');

-- A part without lines cannot hand in; a mix needs at least one selected take.
select id as song3, original_path as path3 from public.register_song(:'band', 'Kurz', '', 'wav', 100, repeat('3', 64), 'de') \gset
select tests.put_object('songs', :'path3', 100);
select public.complete_song_upload(:'song3');
select tests.process_song(:'song3', tests.chart('{P1,P2}', jsonb_build_array(
  tests.line('x', 1000, 2000, '{P1}'), tests.line('y', 2000, 3000, '{P2}'))));
select tests.act_as(:'anna');
select public.create_session(:'song3', 1, 3, 'Anna') as session3 \gset
select tests.act_as(:'ben');   select public.join_session(:'session3', 'Ben');   select public.set_session_ready(:'session3', true, 1);
select tests.act_as(:'cleo');  select public.join_session(:'session3', 'Cleo');  select public.set_session_ready(:'session3', true, 1);
select tests.act_as(:'anna');  select public.set_session_ready(:'session3', true, 1);
select public.start_session(:'session3');
select tests.fails(format('select public.start_mix(%L, false, 0.4, %L, false, true)', :'session3', 'clean'),
                   'Es gibt noch keinen ausgewählten Take, der gemischt werden kann.');
select tests.act_as(:'cleo');
select tests.fails(format('select public.finish_recording(%L, 0)', :'session3'), 'Dein Part hat keine Zeilen zum Abgeben.');
select tests.act_as(:'dave');
select tests.fails(format('select public.leave_session(%L)', :'session3'), 'Du singst in dieser Session nicht mit.');
rollback;
