-- Removing a song: the uploader or the band's owner, after removing its objects; never while a
-- session of the song is open; sessions and mixes made from it keep their frozen copies.
begin;
select tests.new_user('anna@example.org') as anna \gset
select tests.new_user('ben@example.org') as ben \gset
select tests.new_user('cleo@example.org') as cleo \gset

select tests.act_as(:'anna');
insert into public.groups (name, owner_id) values ('Band', :'anna') returning id as band \gset
select public.create_group_invite(:'band') as token \gset
select tests.act_as(:'ben');
select public.join_group(:'token');
select tests.act_as(:'cleo');
select public.join_group(:'token');

-- A processed song of Ben's with its objects as the worker leaves them.
create function pg_temp.song_of(p_user uuid, p_digest text) returns uuid
language plpgsql as $$
declare
  v_song uuid;
  v_path text;
  v_base text;
begin
  perform tests.act_as(p_user);
  select r.id, r.original_path into v_song, v_path
  from public.register_song(current_setting('test.band')::uuid, 'Lied', '', 'wav', 100, p_digest, 'de') r;
  perform tests.put_object('songs', v_path, 100);
  perform public.complete_song_upload(v_song);
  perform tests.process_song(v_song, tests.chart('{P1,P2}', jsonb_build_array(
    tests.line('a', 0, 1000, '{P1}'), tests.line('b', 1000, 2000, '{P2}'))));
  v_base := current_setting('test.band') || '/' || v_song || '/';
  perform tests.put_object('stems', v_base || 'instrumental.wav', 10);
  perform tests.put_object('stems', v_base || 'waveform.json', 10);
  perform tests.put_object('charts', v_base || 'chart.json', 10);
  return v_song;
end
$$;
select set_config('test.band', :'band', true);
-- The objects of a song left in storage, as the admin sees them.
create function pg_temp.objects_of(p_song uuid) returns bigint
language sql as $$
  select count(*) from storage.objects o where o.name like '%/' || p_song || '/%'
$$;

select pg_temp.song_of(:'ben', repeat('a', 64)) as song1 \gset
select tests.act_as_admin();
select tests.eq(pg_temp.objects_of(:'song1'), 4::bigint, 'original, stems and chart stored');

-- Another member may neither remove the objects nor the song.
select tests.act_as(:'cleo');
delete from storage.objects where name like :'band' || '/' || :'song1' || '/%';
select tests.fails(format('select public.remove_song(%L)', :'song1'),
                   'Nur wer den Song hochgeladen hat oder die Band gegründet hat, kann ihn entfernen.');
select tests.act_as_admin();
select tests.eq(pg_temp.objects_of(:'song1'), 4::bigint, 'objects kept for another member');

-- The uploader removes objects and song; its charts and jobs go with it.
select tests.act_as(:'ben');
delete from storage.objects where name like :'band' || '/' || :'song1' || '/%';
select public.remove_song(:'song1');
select tests.act_as_admin();
select tests.eq(pg_temp.objects_of(:'song1'), 0::bigint, 'uploader removed the objects');
select tests.eq((select count(*) from public.songs where id = :'song1')
                + (select count(*) from public.song_charts where song_id = :'song1')
                + (select count(*) from public.jobs where song_id = :'song1'), 0::bigint, 'song, charts and jobs gone');
select tests.act_as(:'ben');
select tests.fails(format('select public.remove_song(%L)', :'song1'), 'Diesen Song gibt es nicht (mehr) in deiner Band.');

-- Ben's second song in a session that records: refused, also for the owner, objects kept.
select pg_temp.song_of(:'ben', repeat('b', 64)) as song2 \gset
select tests.act_as(:'anna');
select public.create_session(:'song2', 1, 2, 'Anna') as session \gset
select tests.act_as(:'ben');
select public.join_session(:'session', 'Ben');
select public.set_session_ready(:'session', true, 1);
select tests.act_as(:'anna');
select public.set_session_ready(:'session', true, 1);
select public.start_session(:'session');
select tests.sing(:'session', 'a');
select public.finish_recording(:'session', 0);
delete from storage.objects where name like :'band' || '/' || :'song2' || '/%';
select tests.fails(format('select public.remove_song(%L)', :'song2'),
                   'Mit diesem Song läuft noch eine Session. Er lässt sich entfernen, sobald sie abgemischt oder abgesagt ist.');
select tests.act_as(:'ben');
select tests.fails(format('select public.remove_song(%L)', :'song2'),
                   'Mit diesem Song läuft noch eine Session. Er lässt sich entfernen, sobald sie abgemischt oder abgesagt ist.');
select tests.act_as_admin();
select tests.eq(pg_temp.objects_of(:'song2'), 4::bigint, 'objects kept while the session records');

-- Mixed: the owner (not the uploader) removes the song; session, frozen chart, takes and mix stay.
select tests.act_as(:'ben');
select tests.sing(:'session', 'b');
select public.finish_recording(:'session', 0);
select tests.act_as(:'anna');
select public.start_mix(:'session', false, 0.4, 'clean', false, false);
select tests.act_as_service();
select id as job from public.claim_job('w', array['mix']) \gset
select public.finish_mix_job(:'job', 'w', 2000, :'band' || '/' || :'session' || '/mix.wav',
                             :'band' || '/' || :'session' || '/mix.mp3') as mix \gset
select tests.act_as(:'anna');
delete from storage.objects where name like :'band' || '/' || :'song2' || '/%';
select public.remove_song(:'song2');
select tests.act_as_admin();
select tests.eq(pg_temp.objects_of(:'song2'), 0::bigint, 'owner removed the objects');
select tests.eq((select status || ' ' || coalesce(song_id::text, 'ohne Song') from public.sessions where id = :'session'),
                'done ohne Song', 'session kept');
select tests.eq((select jsonb_array_length(chart -> 'lines') from public.session_charts where session_id = :'session'),
                2, 'frozen chart kept');
select tests.eq((select count(*) from public.takes where session_id = :'session'), 2::bigint, 'takes kept');
select tests.eq((select count(*) from public.mixes where id = :'mix'), 1::bigint, 'mix kept');
rollback;
