-- A take counts as uploaded only while its file exists: removing the file reopens the take,
-- and neither selection nor the mix accepts a take whose file is gone.
begin;
select tests.new_user('anna@example.org') as anna \gset
select tests.new_user('ben@example.org') as ben \gset

-- Anna (P1: lines a, c) and Ben (P2: line b) record.
select tests.act_as(:'anna');
insert into public.groups (name, owner_id) values ('Band', :'anna') returning id as band \gset
select public.create_group_invite(:'band') as token \gset
select id as song, original_path as path from public.register_song(:'band', 'Lied', '', 'wav', 100, repeat('a', 64), 'de') \gset
select tests.put_object('songs', :'path', 100);
select public.complete_song_upload(:'song');
select tests.process_song(:'song', tests.chart('{P1,P2}', jsonb_build_array(
  tests.line('a', 0, 1000, '{P1}'), tests.line('b', 1000, 2000, '{P2}'), tests.line('c', 2000, 3000, '{P1}'))));
select tests.act_as(:'anna');
select public.create_session(:'song', 1, 2, 'Anna') as session \gset
select tests.act_as(:'ben');
select public.join_group(:'token');
select public.join_session(:'session', 'Ben');
select public.set_session_ready(:'session', true, 1);
select tests.act_as(:'anna');
select public.set_session_ready(:'session', true, 1);
select public.start_session(:'session');

-- The singer removes the file of a completed take: the take is open again and cannot be
-- selected until it is uploaded once more.
select gen_random_uuid() as take_a \gset
select storage_path as path_a from public.register_take(:'take_a', :'session', 'a', 48000, 0, 0, 144068) \gset
select tests.put_object('takes', :'path_a', 144068);
select public.complete_take_upload(:'take_a');
delete from storage.objects where bucket_id = 'takes' and name = :'path_a';
select tests.eq((select upload_complete from public.takes where id = :'take_a'), false, 'removed file reopens the take');
select tests.fails(format('select public.select_take(%L)', :'take_a'), 'Bitte den Take zuerst vollständig hochladen.');
select tests.eq((select upload_complete from public.register_take(:'take_a', :'session', 'a', 48000, 0, 0, 144068)),
                false, 'registering again asks for the upload');
select tests.put_object('takes', :'path_a', 144068);
select public.complete_take_upload(:'take_a');
select public.select_take(:'take_a');
select tests.sing(:'session', 'c') as take_c \gset
select public.finish_recording(:'session', 0);

-- A selected file that vanishes all the same (the service removes it) withdraws the selection
-- and the hand-in that relied on it.
select tests.act_as_service();
delete from storage.objects where bucket_id = 'takes' and name = :'path_a';
select tests.act_as(:'anna');
select tests.eq((select selected or upload_complete from public.takes where id = :'take_a'), false, 'selection withdrawn');
select tests.eq((select finished from public.session_players where session_id = :'session' and user_id = :'anna'),
                false, 'hand-in withdrawn');
select tests.fails(format('select public.finish_recording(%L, 0)', :'session'),
                   'Für 1 von 2 Zeilen deines Parts fehlt noch ein ausgewählter, hochgeladener Take.');
select tests.put_object('takes', :'path_a', 144068);
select public.complete_take_upload(:'take_a');
select public.select_take(:'take_a');
select public.finish_recording(:'session', 0);
select tests.act_as(:'ben');
select tests.sing(:'session', 'b') as take_b \gset
select public.finish_recording(:'session', 0);

-- A take marked complete whose file went missing without the trigger (rows from before this
-- rule, or a platform that allows no trigger there): selection, hand-in and the full mix refuse
-- it, a partial mix leaves it out, and registering it again reopens it for the upload.
select tests.act_as_admin();
alter table storage.objects disable trigger lyrafold_reopen_take;
delete from storage.objects o using public.takes t
where t.id = :'take_c' and o.bucket_id = 'takes' and o.name = t.storage_path;
alter table storage.objects enable trigger lyrafold_reopen_take;
select tests.act_as(:'anna');
select tests.fails(format('select public.select_take(%L)', :'take_c'),
                   'Die Datei dieses Takes fehlt auf dem Server. Bitte den Take erneut hochladen.');
select tests.fails(format('select public.finish_recording(%L, 0)', :'session'),
                   'Für 1 von 2 Zeilen deines Parts fehlt noch ein ausgewählter, hochgeladener Take.');
select tests.fails(format('select public.start_mix(%L, false, 0.4, %L, false, false)', :'session', 'clean'),
                   'Für 1 ausgewählte Takes fehlt die Datei auf dem Server. Sie müssen erneut hochgeladen werden.');
savepoint partial_mix;
select public.start_mix(:'session', false, 0.4, 'clean', false, true);
select tests.eq((select params -> 'takes' from public.jobs j join public.sessions s on s.mix_job_id = j.id where s.id = :'session'),
                jsonb_build_array(:'take_a'::uuid, :'take_b'::uuid), 'only takes with their file are mixed');
select tests.eq((select params -> 'partial' from public.jobs j join public.sessions s on s.mix_job_id = j.id where s.id = :'session'),
                'true'::jsonb, 'the mix is marked partial');
rollback to savepoint partial_mix;
select tests.eq((select upload_complete from public.register_take(:'take_c', :'session', 'c', 48000, 192000, 0, 144068)),
                false, 'registering again reopens the take');
select tests.eq((select selected or upload_complete from public.takes where id = :'take_c'), false, 'take c open again');
select tests.eq((select finished from public.session_players where session_id = :'session' and user_id = :'anna'),
                false, 'hand-in withdrawn with it');
rollback;
